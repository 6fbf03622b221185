/*
 * Runs shell commands for the tests and hands back their output, exit status and files as strings
 * and byte vectors. Each external program is started through Run, with paths passed through Quote
 * first, while argument strings from callers go into the command line unquoted and are split by
 * the shell. Fixtures are built under a name that carries the process id and then renamed to their
 * final name, whose presence alone decides whether a later call builds again. Failures to write,
 * read or build surface as std::runtime_error, but a command's exit status is left to the caller
 * of Run.
 */
#include "TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fwtest {

namespace fs = std::filesystem;

TTempDir::TTempDir()
{
    // mkdtemp overwrites the X characters in place, so the string must be writable and Dir is set
    // only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "fwtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    Dir = tmpl;
}

TTempDir::~TTempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(Dir, ec);
}

std::string TTempDir::Path(const std::string& name) const
{
    return (Dir / name).string();
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string Run(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int rc = pclose(p);
    // A shell that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string FixtureDir()
{
    const fs::path dir = FW_FIXTURE_DIR;
    fs::create_directories(dir);
    return dir.string();
}

std::string MakeFixture(const std::string& name, const std::string& ffmpegArgs)
{
    return MakeFixtureBy(name, "ffmpeg -nostdin -y -v error " + ffmpegArgs + " {out}");
}

std::string MakeFixtureBy(const std::string& name, const std::string& command)
{
    const fs::path target = fs::path(FixtureDir()) / name;
    // Only the name is compared, so changed arguments under an old name still return the old file.
    if (fs::exists(target))
        return target.string();
    // The extension stays last because ffmpeg picks the format from it: a.mpg in process 42
    // becomes a.partial-42.mpg.
    const std::string partial =
        (fs::path(FixtureDir()) / (target.stem().string() + ".partial-" + std::to_string(getpid()) +
                                   target.extension().string()))
            .string();
    std::string shell = command;
    for (size_t at = shell.find("{out}"); at != std::string::npos; at = shell.find("{out}", at))
        shell.replace(at, 5, Quote(partial));
    int status = 0;
    // The parentheses make the redirection cover each command of a pipe or list, so the exception
    // can quote all their messages.
    const std::string err = Run("(" + shell + ") 2>&1", &status);
    if (status != 0 || !fs::exists(partial)) {
        std::error_code ec;
        fs::remove(partial, ec);
        throw std::runtime_error("making " + name + " failed: " + err);
    }
    fs::rename(partial, target);
    return target.string();
}

std::string MakeDvdFixture(const std::string& name, const std::function<std::string(const TTempDir& dir)>& commands,
                           const std::string& tools)
{
    const fs::path target = fs::path(FixtureDir()) / name;
    if (fs::exists(target / "VIDEO_TS" / "VIDEO_TS.IFO"))
        return target.string();
    TTempDir dir;
    int status = 0;
    const std::string log = Run("(cd " + Quote(dir.Root().string()) + " && " + commands(dir) + ") 2>&1", &status);
    if (status != 0)
        throw std::runtime_error(tools + " failed: " + log);
    const std::string partial = target.string() + ".partial-" + std::to_string(getpid());
    fs::create_directories(partial);
    // The temporary folder may be on another file system, where a rename fails, so the volume is
    // first copied next to its target.
    fs::copy(dir.Path("dvd"), partial, fs::copy_options::recursive);
    std::error_code ec;
    // Renaming onto a folder that has contents fails; if another process published first, this
    // copy is dropped and the existing one returned.
    fs::rename(partial, target, ec);
    if (ec)
        fs::remove_all(partial);
    return target.string();
}

namespace {

Bytes CopyWithFfmpeg(const std::string& input, const std::string& map, const std::string& format, const std::string& out)
{
    int status = 0;
    const std::string log = Run("ffmpeg -nostdin -y -v error -i " + Quote(input) + " -map " + map + " -c copy -f " +
                                    format + " " + Quote(out) + " 2>&1",
                                &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg copy failed: " + log);
    return ReadFile(out);
}

} // namespace

Bytes FfmpegCopy(const TTempDir& dir, const std::string& input, int id, const std::string& format)
{
    return CopyWithFfmpeg(input, "0:i:" + std::to_string(id), format, dir.Path("ref-" + std::to_string(id) + "." + format));
}

Bytes FfmpegCopy(const TTempDir& dir, const std::string& input, const std::string& map, const std::string& format)
{
    // The file name depends on the format alone, so a second call with the same dir and format
    // overwrites the first file.
    return CopyWithFfmpeg(input, map, format, dir.Path("ref." + format));
}

std::string CliPath()
{
    return std::string(FW_BIN_DIR) + "/framewright-cli";
}

int RunCli(const std::string& args, std::string& err)
{
    TTempDir errDir;
    const std::string errFile = errDir.Path("err.txt");
    int status = -1;
    Run(Quote(CliPath()) + " " + args + " >/dev/null 2>" + Quote(errFile), &status);
    const Bytes bytes = ReadFile(errFile);
    err.assign(bytes.begin(), bytes.end());
    return status;
}

TCliRun RunCliIn(const TTempDir& dir, const std::string& args)
{
    TCliRun r;
    r.Out = Run(Quote(CliPath()) + " " + args + " 2>" + Quote(dir.Path("stderr.txt")), &r.Status);
    const Bytes err = ReadFile(dir.Path("stderr.txt"));
    r.Err.assign(err.begin(), err.end());
    // Removed so that a test listing dir afterwards does not find this file among the program's
    // own.
    fs::remove(dir.Path("stderr.txt"));
    return r;
}

} // namespace fwtest
