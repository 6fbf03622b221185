#pragma once
// Helpers shared by the test binaries: temporary folders, files of bytes, running tools, and
// streams generated with ffmpeg at test time (cached in the build tree).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder removed with everything in it when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string Path(const std::string& name) const;
    const std::filesystem::path& Root() const { return Dir; }

private:
    std::filesystem::path Dir;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// Runs a shell command; returns its standard output, the exit status in *status.
std::string Run(const std::string& command, int* status = nullptr);
// Quotes a path for the shell.
std::string Quote(const std::string& s);

// The fixture folder in the build tree.
std::string FixtureDir();
// A file made once by `ffmpeg -y -v error <args> OUT` and kept in the fixture folder; the name's
// extension picks the format unless args say otherwise. Concurrent tests may ask for the same
// fixture: it is written under a private name and renamed into place.
std::string MakeFixture(const std::string& name, const std::string& ffmpegArgs);
// The same for any shell command (a pipe into mpeg2enc, say): every "{out}" in it stands for the
// quoted file to write.
std::string MakeFixtureBy(const std::string& name, const std::string& command);

// A DVD folder made once by dvdauthor and kept in the fixture folder under name: commands, given
// the empty folder it runs in (to write an XML file there, say), returns the shell commands that
// leave the volume in "dvd" there. Published whole under its name, so concurrent tests never see a
// half-made one.
// tools names the programs in the message of a failure.
std::string MakeDvdFixture(const std::string& name, const std::function<std::string(const TTempDir& dir)>& commands,
                           const std::string& tools = "dvdauthor");

// Stream map of input copied by `ffmpeg -c copy` into the format: "0:i:ID" written to
// "ref-ID.FORMAT" in dir, or any map to "ref.FORMAT"; the bytes of the copy.
Bytes FfmpegCopy(const TTempDir& dir, const std::string& input, int id, const std::string& format);
Bytes FfmpegCopy(const TTempDir& dir, const std::string& input, const std::string& map, const std::string& format);

// The command-line program of the build.
std::string CliPath();
// Runs the command-line program with args, its output thrown away; its standard error comes back
// in err. The exit status.
int RunCli(const std::string& args, std::string& err);

// A run of the command-line program: exit status, standard output and standard error.
struct TCliRun {
    int Status = 0;
    std::string Out;
    std::string Err;
};
// Runs the command-line program with args; standard error passes through a file in dir that is
// removed again.
TCliRun RunCliIn(const TTempDir& dir, const std::string& args);

} // namespace fwtest
