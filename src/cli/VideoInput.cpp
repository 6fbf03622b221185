#include "cli/VideoInput.h"

#include <filesystem>

#include "cli/CliCommand.h"
#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

namespace fw::cli {

int CheckVideoInput(const std::string& name)
{
    std::error_code ec;
    if (!std::filesystem::exists(name, ec))
        return Fail("File " + name + " does not exist");
    if (std::filesystem::is_directory(name, ec))
        return Fail(name + " is a folder, not a file");
    // Five bytes, as the editor's own test of a video elementary stream reads.
    uint8_t b[5];
    const int got = ReadFileHead(name, b, 5);
    if (got < 0)
        return Fail("Unable to open file " + name);
    if (got < 5 || !IsStartCodeAt(b, SequenceHeaderCode))
        return Fail(name + " is not an MPEG video elementary stream (it does not begin with a sequence header)");
    return 0;
}

} // namespace fw::cli

namespace fw::cli {

int OpenInSession(TEditorSession& session, const std::string& video, const std::string& audio)
{
    if (int rc = CheckVideoInput(video))
        return rc;
    const TCommandResult r = session.OpenFiles(video, audio);
    const bool videoIn = session.FrameCount() > 0;
    if (r.Ok || (videoIn && audio.empty()))
        return 0;
    std::string text = r.Message;
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return Fail(text + " (" + (videoIn ? audio : video) + ")");
}

} // namespace fw::cli
