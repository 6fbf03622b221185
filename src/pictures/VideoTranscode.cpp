#include "pictures/VideoTranscode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/TemporaryFile.h"
#include "pictures/EncoderJob.h"
#include "pictures/PartialFile.h"
#include "pictures/EncoderProcess.h"

namespace fw {

namespace {

enum : int { AspectCode4x3 = 2, AspectCode16x9 = 3, PalRateCode = 3 };
constexpr int FrameWidths[3] = {720, 704, 352};

std::string WithExtension(const std::string& path, const char* ext)
{
    return std::filesystem::path(path).replace_extension(ext).string();
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// A stopped or killed encoder may leave its output, or its hidden ".NAME.partial-PID" beside it.
// After a failed run: the output the encoder made goes (an old file of that name stays), and so
// does the partial file of the encoder, which has ended.
void RemovePartialOutputs(const std::string& output, const TFileIdentity& before)
{
    std::error_code ec;
    if (NewFileSince(output, before))
        std::filesystem::remove(output, ec);
    RemoveStaleTemporaries(output);
}

} // namespace

std::string TranscoderFrameRateText(int code)
{
    static const char* texts[] = {"23.98 fps", "24.00 fps", "25.00 fps", "29.97 fps",
                                  "30.00 fps", "50.00 fps", "59.94 fps", "60.00 fps"};
    return code >= 1 && code <= 8 ? texts[code - 1] : "????? fps";
}

TTranscoderForm FillTranscoderForm(const std::string& mpeg1Path, const TSequenceHeader& sequence)
{
    TTranscoderForm f;
    f.Mpeg1FileName = mpeg1Path;
    f.SaveName = WithExtension(mpeg1Path, ".m2v");
    f.Mpeg1FrameWidth = sequence.HorizontalSize;
    f.Mpeg1FrameHeight = sequence.VerticalSize;
    f.SourceBitRate = sequence.BitRate;
    const int rate = sequence.FrameRateCode;
    f.FrameRateText = TranscoderFrameRateText(rate);
    f.FrameRateAccepted = rate >= 3 && rate <= 5;
    f.Pal = rate == PalRateCode;
    const char* lines = f.Pal ? "576" : "480";
    for (int w : FrameWidths)
        f.FrameSizes.push_back(std::to_string(w) + " x " + lines);

    const int a = sequence.AspectRatio;
    f.SourceAspect = a;
    switch (a) {
    case 2: case 8: case 12: case 13: case 40: case 44:
        f.AspectText = "4:3";
        f.TargetAspect = AspectCode4x3;
        break;
    case 3: case 6: case 14:
        f.AspectText = "16:9";
        f.TargetAspect = AspectCode16x9;
        break;
    case 15:
        f.AspectText = "2.21:1";
        f.TargetAspect = AspectCode16x9;
        break;
    case 1:
        f.AspectText = "1:1";
        f.TargetAspect = AspectCode4x3;
        break;
    default:
        f.AspectText = std::to_string(a);
        f.TargetAspect = AspectCode4x3;
        break;
    }
    static const int accepted[] = {2, 3, 6, 8, 12, 13, 14, 40, 44};
    f.AspectAccepted = std::find(std::begin(accepted), std::end(accepted), a) != std::end(accepted);
    f.TargetAspectText = f.TargetAspect == AspectCode16x9 ? "16:9" : "4:3";
    return f;
}

int ValidTranscodeBitRate(int kbit)
{
    const int stepped = (std::clamp(kbit, 1400, 9800) + 50) / 100 * 100;
    return std::clamp(stepped, 1400, 9800);
}

TTranscodeJob MakeTranscodeJob(const TTranscoderForm& form, const TTranscodeChoice& choice)
{
    TTranscodeJob job;
    const int size = std::clamp(choice.FrameSize, 0, 2);
    job.Width = FrameWidths[size];
    job.Height = form.Pal ? 576 : 480;
    // Half-width pictures are always 4:3.
    job.TargetAspect = job.Width == 352 ? AspectCode4x3 : form.TargetAspect;
    job.BitRateKbit = ValidTranscodeBitRate(choice.BitRateKbit);
    job.Output = WithExtension(choice.SaveName.empty() ? form.SaveName : choice.SaveName, ".m2v");
    job.EncodeAtOnce = form.Automatic() && !choice.AdvancedSettings;
    return job;
}

std::string ReuseTranscodedVideo(const std::string& videoName)
{
    std::string lower = videoName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find(".m1v") == std::string::npos)
        return videoName;
    const std::string converted = WithExtension(videoName, ".m2v");
    std::error_code ec;
    if (std::filesystem::is_regular_file(converted, ec) && std::filesystem::exists(VideoIndexFileName(videoName), ec))
        return converted;
    return videoName;
}

bool TranscodeToMpeg2(const std::string& mpeg1Path, const TSequenceHeader& sequence,
                      const TTranscodeEnvironment& environment, TTranscoderDialog& dialog, TProgramRunner& runner,
                      std::string& output, std::string* error)
{
    output.clear();
    if (!environment.EncoderMode || !EncoderPresent(environment.EncoderPath) || sequence.FrameRateCode == 0) {
        SetError(error, "no encoder program is set up for converting MPEG-1 video");
        return false;
    }
    const TTranscoderForm form = FillTranscoderForm(mpeg1Path, sequence);
    TTranscodeChoice choice;
    if (!dialog.Execute(form, choice)) {
        SetError(error, "cancelled");
        return false;
    }
    return RunTranscodeJob(mpeg1Path, form, MakeTranscodeJob(form, choice), environment, runner, output, error);
}

bool RunTranscodeJob(const std::string& mpeg1Path, const TTranscoderForm& form, const TTranscodeJob& settled,
                     const TTranscodeEnvironment& environment, TProgramRunner& runner, std::string& output,
                     std::string* error)
{
    output.clear();
    TTranscodeJob job = settled;
    // The encoder runs in the job's folder: it is given full paths.
    std::error_code absError;
    job.Output = std::filesystem::absolute(job.Output, absError).string();
    const std::string source = std::filesystem::absolute(mpeg1Path, absError).string();
    std::error_code ec;
    if (std::filesystem::equivalent(job.Output, mpeg1Path, ec)) {
        SetError(error, "the MPEG-2 file cannot replace its own source " + mpeg1Path);
        return false;
    }
    // An existing file of the output's name is replaced only by a finished conversion.
    const TFileIdentity before = FileIdentityOf(job.Output);
    RemoveStaleTemporaries(job.Output);
    const std::string folder = MakeJobFolder();
    const std::string jobPath = JobPathIn(folder);
    if (folder.empty() || WriteEncoderJob(jobPath, source, job.Output, job.BitRateKbit, form.SourceAspect,
                                          job.TargetAspect, job.Width, job.Height, false, form.Pal) <= 0) {
        if (!folder.empty())
            RemoveJob(jobPath);
        SetError(error, "the encoder job could not be written");
        return false;
    }
    RemoveOnSignal(jobPath);
    // The encoder's own one-line reason, when it gives one, says why it failed.
    std::string reason;
    const int status = runner.Run(environment.EncoderPath, EncoderArguments(jobPath, job.EncodeAtOnce), folder,
                                  [&](const std::string& line) {
                                      if (IsEncoderFailureLine(line))
                                          reason = EncoderFailureReason(line);
                                      else if (environment.OnEncoderLine)
                                          environment.OnEncoderLine(line);
                                  });
    RemoveJob(jobPath);
    ForgetOnSignal(jobPath);
    // A run that was stopped or ended by a signal counts as failed whatever it left.
    if (status != 0 || !NewFileSince(job.Output, before)) {
        RemovePartialOutputs(job.Output, before);
        SetError(error, reason.empty() ? "the encoder made no MPEG-2 file (exit status " + std::to_string(status) + ")"
                                       : "the encoder made no MPEG-2 file: " + reason);
        return false;
    }
    output = job.Output;
    return true;
}

} // namespace fw
