// transcode: an MPEG-1 video converted to MPEG-2 through the encoder program, as the editor does
// when such a video is opened (through the editor session), with the dialog's choices given as
// options.

#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "core/ParseInteger.h"
#include "pictures/EncoderProcess.h"
#include "pictures/VideoTranscode.h"
#include "stream/Mpeg2Unit.h"

namespace fw::cli {
namespace {

// The dialog answered by the command's options. Without a window the encoder cannot ask, so
// sources the dialog shows red are refused here.
class TOptionsDialog : public TTranscoderDialog {
public:
    TOptionsDialog(const TTranscodeChoice& choice, bool overwrite) : Choice(choice), Overwrite(overwrite) {}
    bool Execute(const TTranscoderForm& form, TTranscodeChoice& choice) override
    {
        Asked = true;
        if (!form.FrameRateAccepted) {
            Refusal = "The frame rate " + form.FrameRateText + " of " + form.Mpeg1FileName +
                      " cannot be converted automatically";
            return false;
        }
        if (!form.AspectAccepted) {
            Refusal = "The aspect ratio " + form.AspectText + " of " + form.Mpeg1FileName +
                      " cannot be converted automatically";
            return false;
        }
        // The MPEG-2 file (named or the default NAME.m2v) never replaces the source, its index or
        // an existing file unless asked to.
        const TTranscodeJob job = MakeTranscodeJob(form, Choice);
        Refusal = OutputsProblem({{form.Mpeg1FileName, VideoIndexFileName(form.Mpeg1FileName)}, {job.Output}}, Overwrite);
        if (!Refusal.empty())
            return false;
        choice = Choice;
        Job = job;
        return true;
    }
    bool Asked = false;
    std::string Refusal;
    TTranscodeJob Job;

private:
    TTranscodeChoice Choice;
    bool Overwrite = false;
};

// What the conversion is doing, one line each time it says something new.
class TProgressLines : public TSessionObserver {
public:
    void OperationProgressed(const TOperationProgress& progress) override
    {
        if (progress.Kind == TLongOperationKind::Transcoding && !progress.Caption.empty() && progress.Caption != Last)
            std::cout << (Last = progress.Caption) << std::endl;
    }

private:
    std::string Last;
};

int RunTranscode(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite"}, {"-o", "--size", "--bitrate", "--encoder"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli transcode MPEG1.m1v [-o OUT.m2v] [--size 720|704|352] [--bitrate KBITS] "
                    "[--encoder PROGRAM] [--json] [-y]");
    const std::string& name = a.Positional[0];
    if (int rc = CheckVideoInput(name))
        return rc;
    TTranscodeChoice choice;
    const std::string size = a.Value("--size", "720");
    const char* widths[] = {"720", "704", "352"};
    choice.FrameSize = -1;
    for (int i = 0; i < 3; ++i)
        if (size == widths[i])
            choice.FrameSize = i;
    if (choice.FrameSize < 0)
        return Fail("Unknown size " + size + " (720, 704 or 352)");
    const std::optional<int32_t> rate = ParseInt32(a.Value("--bitrate", "6000"), CDecimalForms);
    if (!rate)
        return Fail("Not a bit rate in kbit/s: " + a.Value("--bitrate"));
    choice.BitRateKbit = *rate;
    if (choice.BitRateKbit != ValidTranscodeBitRate(choice.BitRateKbit))
        return Fail("The bit rate must be 1400 to 9800 kbit/s in steps of 100");
    choice.SaveName = a.Value("-o");

    const bool json = a.Has("--json");
    const std::string encoder = a.Value("--encoder", DefaultEncoderPath());
    std::error_code ec;
    const bool hadIndex = std::filesystem::exists(VideoIndexFileName(name), ec);

    // The video is opened as the editor opens it: an MPEG-1 video goes through the dialog and the
    // encoder, and its MPEG-2 result is opened in its place.
    TOptionsDialog dialog(choice, a.Has("-y") || a.Has("--overwrite"));
    TSessionServices services;
    services.Transcoder = &dialog;
    TEditorSession session(services);
    session.SetEncoderPath(encoder);
    TProgressLines progress;
    if (!json)
        session.Subscribe(&progress);
    const TCommandResult opened = session.OpenFiles(name);
    session.Unsubscribe(&progress);
    if (!dialog.Asked) {
        // Not converted: an MPEG-2 video opened as it is, no encoder, or nothing could be read.
        // An index made only for this look goes again.
        const bool mpeg2 = session.FrameCount() > 0 && session.VideoFlags().IsMpeg2;
        // A conversion made earlier from this very file was opened in its place.
        const std::string earlier = session.VideoName() != name ? session.VideoName() : std::string();
        session.CloseFiles();
        if (!earlier.empty())
            return Fail(name + " was converted to MPEG-2 before, to " + earlier + "; remove " +
                        ConversionRecordName(name) + " to convert it again");
        if (!hadIndex)
            std::filesystem::remove(VideoIndexFileName(name), ec);
        if (mpeg2)
            return Fail(name + " is already MPEG-2 video; there is nothing to convert");
        return Fail(opened.Message.empty() ? name + " has no usable sequence header" : opened.Message);
    }
    if (!dialog.Refusal.empty())
        return Fail(dialog.Refusal);
    if (!opened.Ok || !session.VideoOpen() || session.VideoName() == name) {
        const std::string why = opened.Message.empty() ? "the encoder gave no MPEG-2 video" : opened.Message;
        return Fail("Not converted: " + why);
    }
    const std::string output = session.VideoName();
    const TTranscodeJob& job = dialog.Job;
    if (json) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", name)
            .Value("output", output)
            .Value("width", job.Width)
            .Value("height", job.Height)
            .Value("bitrate", job.BitRateKbit)
            .Value("aspect", job.TargetAspect == 3 ? "16:9" : "4:3")
            .Value("bytes", static_cast<int64_t>(std::filesystem::file_size(output, ec)))
            .EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::cout << name << " converted to " << output << " (" << job.Width << " x " << job.Height << ", "
                  << job.BitRateKbit << " kbit/s)\n";
    }
    return 0;
}

const TCliRegistrar RegisterTranscode({"transcode",
                                       "transcode MPEG1.m1v [-o OUT.m2v] [--size 720|704|352] [--bitrate KBITS] [-y]  "
                                       "convert MPEG-1 video to MPEG-2",
                                       RunTranscode});

} // namespace
} // namespace fw::cli
