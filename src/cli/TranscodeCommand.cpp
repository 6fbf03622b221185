// transcode: an MPEG-1 video converted to MPEG-2 through the encoder program, as the editor does
// when such a video is opened, with the dialog's choices given as options.

#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "pictures/EncoderProcess.h"
#include "pictures/VideoTranscode.h"
#include "stream/Mpeg2Unit.h"

namespace fw::cli {
namespace {

// The dialog answered by the command's options.
class TOptionsDialog : public TTranscoderDialog {
public:
    explicit TOptionsDialog(const TTranscodeChoice& choice) : Choice(choice) {}
    bool Execute(const TTranscoderForm&, TTranscodeChoice& choice) override
    {
        choice = Choice;
        return true;
    }

private:
    TTranscodeChoice Choice;
};

// The first headers without leaving an index file behind that was not there before.
bool ReadSequence(const std::string& name, TSequenceHeader& seq, bool& isMpeg2)
{
    std::error_code ec;
    const std::string index = VideoIndexFileName(name);
    const bool hadIndex = std::filesystem::exists(index, ec);
    TVideoStreamFlags flags;
    TFrameHeader pic;
    TGOPHeader gop;
    bool ok = false;
    {
        TMpeg2Header header(&flags);
        if (header.Open(name)) {
            header.ReadFirstHeaders(seq, pic, gop);
            header.Close();
            ok = seq.FrameRateCode != 0;
        }
    }
    if (!hadIndex)
        std::filesystem::remove(index, ec);
    isMpeg2 = flags.IsMpeg2;
    return ok;
}

int RunTranscode(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json"}, {"-o", "--size", "--bitrate", "--encoder"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli transcode MPEG1.m1v [-o OUT.m2v] [--size 720|704|352] [--bitrate KBITS] "
                    "[--encoder PROGRAM] [--json]");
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
    try {
        size_t used = 0;
        const std::string rate = a.Value("--bitrate", "6000");
        choice.BitRateKbit = std::stoi(rate, &used);
        if (used != rate.size())
            throw std::invalid_argument(rate);
    } catch (...) {
        return Fail("Not a bit rate in kbit/s: " + a.Value("--bitrate"));
    }
    if (choice.BitRateKbit != ValidTranscodeBitRate(choice.BitRateKbit))
        return Fail("The bit rate must be 1400 to 9800 kbit/s in steps of 100");
    choice.SaveName = a.Value("-o");

    TSequenceHeader seq;
    bool isMpeg2 = false;
    if (!ReadSequence(name, seq, isMpeg2))
        return Fail(name + " has no usable sequence header");
    if (isMpeg2)
        return Fail(name + " is already MPEG-2 video; there is nothing to convert");
    const TTranscoderForm form = FillTranscoderForm(name, seq);
    // Without a window the encoder cannot ask; sources the dialog marks red are refused here.
    if (!form.FrameRateAccepted)
        return Fail("The frame rate " + form.FrameRateText + " of " + name + " cannot be converted automatically");
    if (!form.AspectAccepted)
        return Fail("The aspect ratio " + form.AspectText + " of " + name + " cannot be converted automatically");

    TTranscodeEnvironment env;
    env.EncoderMode = true;
    env.EncoderPath = a.Value("--encoder", DefaultEncoderPath());
    if (!EncoderPresent(env.EncoderPath))
        return Fail("No encoder program " + env.EncoderPath);
    const bool json = a.Has("--json");
    env.OnEncoderLine = [json](const std::string& line) {
        if (!json)
            std::cout << line << std::endl;
    };
    TOptionsDialog dialog(choice);
    TProcessRunner runner;
    std::string output;
    if (!TranscodeToMpeg2(name, seq, env, dialog, runner, output, &error))
        return Fail("Not converted: " + error);
    const TTranscodeJob job = MakeTranscodeJob(form, choice);
    std::error_code ec;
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
                                       "transcode MPEG1.m1v [-o OUT.m2v] [--size 720|704|352] [--bitrate KBITS]  "
                                       "convert MPEG-1 video to MPEG-2",
                                       RunTranscode});

} // namespace
} // namespace fw::cli
