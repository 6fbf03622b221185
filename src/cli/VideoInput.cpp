/*
 * Stands between a command's arguments and the editor session. Names are checked first as inputs,
 * then the files to be written are compared with them, and only then does the session open
 * anything. Failures are printed through Fail and come back as 1, so callers pass a non-zero
 * result straight on. All command sessions share one dialog object that declines MPEG-1
 * conversion; its flag is cleared before an open and read after it to explain a refusal.
 */
#include "cli/VideoInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/Settings.h"
#include "cli/CliCommand.h"
#include "core/Messages.h"
#include "core/ParseInteger.h"
#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

namespace fw::cli {

namespace fs = std::filesystem;

// The order matters: the kind of file is settled before anything is opened, because opening a FIFO
// for reading can block until a writer appears.
int CheckInputFile(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last is not a folder, so the file
        // cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail("File " + name + " does not exist");
        return Fail("Unable to open file " + name + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        return Fail(name + " is a folder, not a file");
    if (!S_ISREG(st.st_mode))
        return Fail(name + " is not a regular file (a pipe, device or the like cannot be read as a stream)");
    // Asks for zero bytes, so only the opening is tested; no buffer is needed.
    if (ReadFileHead(name, nullptr, 0) < 0)
        return Fail("Unable to open file " + name + ": " + std::strerror(errno));
    if (st.st_size == 0)
        return Fail("File " + name + " is empty");
    return 0;
}

// Finds the program's own folder through the /proc link. Where that link cannot be read, or no
// English.lng is found, the current language stays as it is.
void UseShippedEnglishTexts()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    const fs::path file = fs::path(ShippedLanguageFolder(self.parent_path().string())) / "English.lng";
    if (fs::is_regular_file(file, ec))
        SetCurrentLanguageFile(file.string());
}

int CheckVideoInput(const std::string& name)
{
    if (int rc = CheckInputFile(name))
        return rc;
    // Five bytes, as the editor's own test of a video elementary stream reads.
    uint8_t b[5];
    const int got = ReadFileHead(name, b, 5);
    if (got < 0)
        return Fail("Unable to open file " + name + ": " + std::strerror(errno));
    // The length is tested first, since the buffer is not initialised and a shorter file leaves
    // part of it unset.
    if (got < 5 || !IsStartCodeAt(b, SequenceHeaderCode))
        return Fail(name + " is not an MPEG video elementary stream (it does not begin with a sequence header)");
    return 0;
}

namespace {

// The two names lead to one file: the same file when both exist, else the same path once links
// and dots are resolved.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // For existing files equivalent compares the file itself, not its name, so hard and symbolic
    // links are caught.
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    // An output often does not exist yet, so the paths are compared instead: /v/x/../a.srt and
    // /v/a.srt both resolve to /v/a.srt. If resolving fails, the names are compared as written.
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        return a == b;
    const fs::path cb = fs::weakly_canonical(b, ec);
    if (ec)
        return a == b;
    return ca == cb;
}

} // namespace

// Returns the first problem found. Outputs are taken in order, and for each one a clash with an
// input is reported before a duplicate, a folder or an existing file; overwrite lifts only the
// last of these.
std::string OutputsProblem(const TRunFiles& files, bool overwrite)
{
    for (size_t i = 0; i < files.Outputs.size(); ++i) {
        const std::string& out = files.Outputs[i];
        for (const std::string& in : files.Inputs) {
            // Empty inputs are skipped, so callers may list optional files without testing them.
            if (!in.empty() && SameFile(out, in))
                return "The output " + out + " would replace the input " + in + ": choose another name";
        }
        // Looking only at earlier outputs compares each pair once and never an output with itself.
        for (size_t j = 0; j < i; ++j) {
            if (SameFile(out, files.Outputs[j]))
                return "File " + out + " would be written twice: choose another name";
        }
        std::error_code ec;
        // The link itself is examined here, so a dangling symbolic link counts as an existing
        // file. The folder test below follows links, so a link to a folder is refused as a folder.
        const fs::file_status status = fs::symlink_status(out, ec);
        if (fs::is_directory(fs::status(out, ec)))
            return out + " is a folder, not a file";
        if (!overwrite && fs::exists(status))
            return "File " + out + " already exists (use -y or --overwrite to replace it)";
    }
    return {};
}

int CheckOutputs(const TRunFiles& files, bool overwrite)
{
    const std::string problem = OutputsProblem(files, overwrite);
    return problem.empty() ? 0 : Fail(problem);
}

} // namespace fw::cli

namespace fw::cli {

namespace {

// The transcoder dialog of a command: declines, and remembers that an MPEG-1 video asked.
class TNoConversion : public TTranscoderDialog {
public:
    bool Execute(const TTranscoderForm&, TTranscodeChoice&) override
    {
        Asked = true;
        return false;
    }
    bool Asked = false;
};

// Sessions keep a pointer to this dialog, so it is static and outlives them.
TNoConversion& NoConversion()
{
    static TNoConversion dialog;
    return dialog;
}

} // namespace

TSessionServices CommandServices()
{
    TSessionServices services;
    services.Transcoder = &NoConversion();
    // Most commands read indexes or cut and never show a picture: the decoder module (and
    // libavcodec with it) is loaded by the first command that does.
    services.PicturesOnDemand = true;
    return services;
}

TSessionServices ReadingServices()
{
    TSessionServices services = CommandServices();
    // The sole difference from CommandServices; the declining dialog stays set.
    services.OpenMpeg1AsIs = true;
    return services;
}

int OpenInSession(TEditorSession& session, const std::string& video, const std::string& audio)
{
    if (int rc = CheckVideoInput(video))
        return rc;
    if (!audio.empty()) {
        if (int rc = CheckInputFile(audio))
            return rc;
    }
    // The indexes kept beside the files are only a cache and may be replaced, but never a file
    // the run reads (a video named ".frx" is its own index name).
    TRunFiles indexes{{video, audio}, {VideoIndexFileName(video)}};
    if (!audio.empty())
        indexes.Outputs.push_back(AudioIndexFileName(audio));
    // Overwriting is allowed, as an old index may be replaced; what remains is the refusal to
    // write over the video or audio.
    if (int rc = CheckOutputs(indexes, true))
        return rc;
    // The dialog is shared, so a flag left from an earlier open would be taken for this one.
    NoConversion().Asked = false;
    const TCommandResult r = session.OpenFiles(video, audio);
    if (NoConversion().Asked)
        return Fail(video + " is MPEG-1 video: it is opened only as MPEG-2 "
                            "(convert it with framewright-cli transcode)");
    const bool videoIn = session.FrameCount() > 0;
    // A failed result still passes when no audio was named and the video has frames. With a named
    // audio it fails, and the message then names the audio if the video got in, otherwise the
    // video.
    if (r.Ok || (videoIn && audio.empty()))
        return 0;
    // Fail puts the message's lines on one.
    return Fail(r.Message + " (" + (videoIn ? audio : video) + ")");
}

int OpenAudioInSession(TEditorSession& session, const std::string& audio)
{
    if (int rc = CheckInputFile(audio))
        return rc;
    if (int rc = CheckOutputs({{audio}, {AudioIndexFileName(audio)}}, true))
        return rc;
    const TCommandResult r = session.OpenAudio(audio);
    if (r.Ok && session.AudioOpen())
        return 0;
    return Fail(r.Message.empty() ? "Unable to open file " + audio : r.Message + " (" + audio + ")");
}

int OpenDisplayedInSession(TEditorSession& session, const std::string& video)
{
    if (int rc = OpenInSession(session, video))
        return rc;
    if (!session.VideoOpen())
        return Fail("Unable to open file " + video + ".");
    return 0;
}

int ShowFrameInSession(TEditorSession& session, int64_t frame)
{
    // With 100 frames the last is 99, so frame 100 is refused. Negative numbers are not tested
    // here; ParseFrame turns them down.
    if (frame >= session.FrameCount())
        return Fail("Frame " + std::to_string(frame) + " is beyond the last frame " +
                    std::to_string(session.FrameCount() - 1));
    session.SetTimelinePosition(frame);
    // Success is judged by the state after the move: there must be a picture, and the session must
    // stand on exactly the requested frame.
    if (session.ShownPicture().Empty() || session.CurrentFrame() != frame)
        return Fail("Frame " + std::to_string(frame) + " could not be decoded");
    return 0;
}

bool ParseFrame(const std::string& text, int64_t& frame)
{
    const std::optional<int64_t> v = ParseInteger(text, CDecimalForms);
    // frame keeps its old value when the text is no integer. Callers must go by the result, since
    // a parsed number is stored before its sign is judged.
    if (v)
        frame = *v;
    return v && *v >= 0;
}

} // namespace fw::cli
