/*
 * Builds an ordered list of paths for one shared library and tries them with dlopen until one
 * loads. The executable's folder comes from Linux's /proc/self/exe, so it does not depend on the
 * working directory.
 */
#include "core/DecoderModulePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace fw {

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length must come from n.
    std::string s(path, static_cast<size_t>(n));
    const auto slash = s.find_last_of('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

std::vector<std::string> ModuleCandidates(const std::string& folder)
{
    std::vector<std::string> candidates;
    if (!folder.empty())
        candidates.push_back(folder + "/" + DecoderModuleName);
    const std::string exe = ExecutableFolder();
    if (!exe.empty())
        candidates.push_back(exe + "/" + DecoderModuleName);
    // Without a slash in the name, dlopen searches the system's library path.
    candidates.push_back(DecoderModuleName);
    return candidates;
}

void* OpenDecoderModule(const std::string& folder, std::string& error)
{
    error.clear();
    for (const std::string& c : ModuleCandidates(folder)) {
        // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can still be
        // tried, not at a later call.
        if (void* handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            error.clear();
            return handle;
        }
        if (error.empty()) {
            const char* e = dlerror();
            error = e ? e : "the decoder module could not be loaded";
        }
    }
    return nullptr;
}

} // namespace fw
