/*
 * Helpers that stop a command before it replaces existing files and that flatten subtitle text for
 * line-by-line listings.
 */
#include "cli/MarkerOutput.h"

#include <filesystem>

#include "cli/CliCommand.h"

namespace fw::cli {

int CheckNewOutputs(const std::vector<std::string>& files, bool overwrite)
{
    if (overwrite)
        return 0;
    // Stops at the first existing file; a path that cannot be examined counts as not existing.
    for (const auto& f : files) {
        std::error_code ec;
        if (std::filesystem::exists(f, ec))
            return Fail(f + " exists (use -y or --overwrite to replace it)");
    }
    return 0;
}

std::string OneLineText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
    }
    return out;
}

} // namespace fw::cli
