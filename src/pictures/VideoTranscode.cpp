/*
 * Converts an MPEG-1 video to MPEG-2 through an external encoder program and remembers the result.
 * TranscodeToMpeg2 derives a form from the sequence header, lets the dialog fill in a choice,
 * settles both into a job and hands it to RunTranscodeJob, which runs the encoder in a job folder
 * and accepts the output only when the exit status is 0 and a new file stands there. A successful
 * run then writes a small INI record named after the source, which ReuseTranscodedVideo later
 * follows to the converted file as long as the sizes and times of both files still match.
 */
#include "pictures/VideoTranscode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/IniFile.h"
#include "core/ParseInteger.h"
#include "core/TemporaryFile.h"
#include "pictures/EncoderJob.h"
#include "pictures/PartialFile.h"
#include "pictures/EncoderProcess.h"

namespace fw {

namespace {

enum : int { AspectCode4x3 = 2, AspectCode16x9 = 3, PalRateCode = 3 };
// The order matters: the dialog's FrameSize is an index into this table, and FillTranscoderForm
// lists its size texts in the same order.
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
void RemovePartialOutputs(const std::string& output, const TFileMark& before)
{
    std::error_code ec;
    if (NewFileSince(output, before))
        std::filesystem::remove(output, ec);
    RemoveStaleTemporaries(output);
}

// A file as the conversion record knows it: size in bytes and modification time in the file
// clock's own ticks. Empty when the file is not there.
struct TFileIdentity {
    bool Present = false;
    uintmax_t Size = 0;
    long long Time = 0;
    // Present takes part in the comparison, so a file that has gone missing never equals a
    // recorded identity, which ReadIdentity marks as present.
    bool operator==(const TFileIdentity&) const = default;
};

// Present is set last, so a failure on the way gives an identity that counts as absent even when
// Size is already filled in.
TFileIdentity IdentityOf(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    TFileIdentity id;
    if (!fs::is_regular_file(path, ec))
        return id;
    id.Size = fs::file_size(path, ec);
    if (ec)
        return id;
    const auto time = fs::last_write_time(path, ec);
    if (ec)
        return id;
    id.Time = static_cast<long long>(time.time_since_epoch().count());
    id.Present = true;
    return id;
}

const char* const RecordSection = "Conversion";

// A number written by the record; false for anything else.
bool ReadNumber(const TIniFile& ini, const char* key, long long& value)
{
    const std::optional<int64_t> v = ParseInteger(ini.ReadString(RecordSection, key, ""), CDecimalForms);
    if (v)
        value = *v;
    return v.has_value();
}

bool ReadIdentity(const TIniFile& ini, const char* size, const char* time, TFileIdentity& id)
{
    long long s = 0, t = 0;
    // A negative size is refused because the cast to unsigned would make it a huge one. A negative
    // time is valid: the epoch of the file clock is up to the library and may lie in the future.
    if (!ReadNumber(ini, size, s) || !ReadNumber(ini, time, t) || s < 0)
        return false;
    id.Present = true;
    id.Size = static_cast<uintmax_t>(s);
    id.Time = t;
    return true;
}

} // namespace

std::string ConversionRecordName(const std::string& mpeg1Path)
{
    return mpeg1Path + ".conversion";
}

bool WriteConversionRecord(const std::string& mpeg1Path, const std::string& output)
{
    namespace fs = std::filesystem;
    // Both identities are taken from the finished files, so this must run after the encoder has
    // ended; when either file is absent no record is written.
    const TFileIdentity source = IdentityOf(mpeg1Path), converted = IdentityOf(output);
    if (!source.Present || !converted.Present)
        return false;
    std::error_code ec;
    const fs::path out = fs::absolute(output, ec);
    // The folders are compared as text, without resolving links. For a source /v/a.mpg the output
    // /v/a.m2v is recorded as "a.m2v", while /w/a.m2v keeps its full path.
    const fs::path folder = fs::absolute(mpeg1Path, ec).parent_path();
    // Beside the source the name alone, so that the folder may move with both files in it.
    const std::string named = out.parent_path() == folder ? out.filename().string() : out.string();
    const std::string text = std::string("[") + RecordSection + "]\r\n" + "Output=" + named + "\r\n" +
                             "SourceSize=" + std::to_string(source.Size) + "\r\n" +
                             "SourceTime=" + std::to_string(source.Time) + "\r\n" +
                             "OutputSize=" + std::to_string(converted.Size) + "\r\n" +
                             "OutputTime=" + std::to_string(converted.Time) + "\r\n";
    return WriteFileAtomically(ConversionRecordName(mpeg1Path), text);
}

// Gives an empty string unless the record is complete, names a file other than the source, and
// both files still have their recorded size and time.
std::string RecordedConversion(const std::string& mpeg1Path)
{
    namespace fs = std::filesystem;
    const TIniFile ini(ConversionRecordName(mpeg1Path));
    if (!ini.Loaded())
        return {};
    const std::string named = ini.ReadString(RecordSection, "Output", "");
    TFileIdentity source, converted;
    if (named.empty() || !ReadIdentity(ini, "SourceSize", "SourceTime", source) ||
        !ReadIdentity(ini, "OutputSize", "OutputTime", converted))
        return {};
    // A bare name is resolved against the source's folder, not the current directory, which is
    // what lets both files move together.
    fs::path output(named);
    if (output.is_relative())
        output = fs::path(mpeg1Path).parent_path() / output;
    std::error_code ec;
    // A record that names its own source is no conversion.
    if (fs::equivalent(output, mpeg1Path, ec))
        return {};
    // Rewriting either file changes its time or size and so retires the record; a conversion of an
    // earlier source is not handed out for a newer one.
    if (IdentityOf(mpeg1Path) != source || IdentityOf(output.string()) != converted)
        return {};
    return output.string();
}

std::string FreeConversionName(const std::string& mpeg1Path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string first = WithExtension(mpeg1Path, ".m2v");
    // The status of the link itself is asked for, so a dangling symbolic link also counts as a
    // taken name. For film.mpg the names tried are film.m2v, film_2.m2v, film_3.m2v and so on.
    if (!fs::exists(fs::symlink_status(first, ec)))
        return first;
    const fs::path source(mpeg1Path);
    for (int n = 2;; ++n) {
        const fs::path candidate = source.parent_path() / (source.stem().string() + "_" + std::to_string(n) + ".m2v");
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
}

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
    // By the table above these codes are 25, 29.97 and 30 fps. Only 25 fps selects the 576-line
    // sizes; other rates, accepted or not, get 480 lines.
    f.FrameRateAccepted = rate >= 3 && rate <= 5;
    f.Pal = rate == PalRateCode;
    const char* lines = f.Pal ? "576" : "480";
    for (int w : FrameWidths)
        f.FrameSizes.push_back(std::to_string(w) + " x " + lines);

    // Each code gets a text to show and a 4:3 or 16:9 target, even one that is not accepted, so
    // the form is complete for every source.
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
    // Exactly the codes shown above as 4:3 or 16:9. Codes 1 and 15 and unlisted ones have a
    // fallback target but leave AspectAccepted false. A code added to the switch as 4:3 or 16:9
    // belongs here too.
    static const int accepted[] = {2, 3, 6, 8, 12, 13, 14, 40, 44};
    f.AspectAccepted = std::find(std::begin(accepted), std::end(accepted), a) != std::end(accepted);
    f.TargetAspectText = f.TargetAspect == AspectCode16x9 ? "16:9" : "4:3";
    return f;
}

int ValidTranscodeBitRate(int kbit)
{
    // Rounds to the nearest 100 with halves going up: 6049 gives 6000 and 6050 gives 6100.
    // Clamping first also keeps the addition from overflowing on a huge value.
    const int stepped = (std::clamp(kbit, 1400, 9800) + 50) / 100 * 100;
    return std::clamp(stepped, 1400, 9800);
}

TTranscodeJob MakeTranscodeJob(const TTranscoderForm& form, const TTranscodeChoice& choice)
{
    TTranscodeJob job;
    // An index out of range takes the nearest end: -1 gives 720 and 7 gives 352.
    const int size = std::clamp(choice.FrameSize, 0, 2);
    job.Width = FrameWidths[size];
    job.Height = form.Pal ? 576 : 480;
    // Half-width pictures are always 4:3.
    job.TargetAspect = job.Width == 352 ? AspectCode4x3 : form.TargetAspect;
    job.BitRateKbit = ValidTranscodeBitRate(choice.BitRateKbit);
    // The extension is replaced, not appended: "film.mpg" becomes "film.m2v", and a typed
    // "my.film" becomes "my.m2v".
    job.Output = WithExtension(choice.SaveName.empty() ? form.SaveName : choice.SaveName, ".m2v");
    job.EncodeAtOnce = form.Automatic() && !choice.AdvancedSettings;
    return job;
}

// Falls back to the given name when no valid record exists, so the caller can use the result
// either way.
std::string ReuseTranscodedVideo(const std::string& videoName)
{
    const std::string converted = RecordedConversion(videoName);
    return converted.empty() ? videoName : converted;
}

bool TranscodeToMpeg2(const std::string& mpeg1Path, const TSequenceHeader& sequence,
                      const TTranscodeEnvironment& environment, TTranscoderDialog& dialog, TProgramRunner& runner,
                      std::string& output, std::string* error)
{
    output.clear();
    // A frame rate code of 0 is refused here with the same message as a missing encoder, before
    // the dialog is shown.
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
    // This compares the files themselves, so another spelling or a link to the source is caught
    // too; an output that does not exist yet is simply not equivalent. It has to come before
    // WriteEncoderJob, which removes a file of the output's name and would otherwise delete the
    // source.
    if (std::filesystem::equivalent(job.Output, mpeg1Path, ec)) {
        SetError(error, "the MPEG-2 file cannot replace its own source " + mpeg1Path);
        return false;
    }
    RemoveStaleTemporaries(job.Output);
    const std::string folder = MakeJobFolder();
    const std::string jobPath = JobPathIn(folder);
    // The folder is tested first, so no job is written when none could be made.
    if (folder.empty() || WriteEncoderJob(jobPath, source, job.Output, job.BitRateKbit, form.SourceAspect,
                                          job.TargetAspect, job.Width, job.Height, false, form.Pal) <= 0) {
        if (!folder.empty())
            RemoveJob(jobPath);
        SetError(error, "the encoder job could not be written");
        return false;
    }
    // Writing the job removed a file of the output's name (the dialog asked before it was chosen),
    // so whatever stands there after the run is the encoder's. Marked before that removal, a new
    // file could take the old one's freed inode and pass for the old file.
    const TFileMark before = FileMarkOf(job.Output);
    RemoveOnSignal(jobPath);
    // The encoder's own one-line reason, when it gives one, says why it failed.
    std::string reason;
    const int status = runner.Run(environment.EncoderPath, EncoderArguments(jobPath, job.EncodeAtOnce), folder,
                                  [&](const std::string& line) {
                                      // Failure lines are kept back from OnEncoderLine and the
                                      // last one wins; it becomes part of the error text if the
                                      // run fails.
                                      if (IsEncoderFailureLine(line))
                                          reason = EncoderFailureReason(line);
                                      else if (environment.OnEncoderLine)
                                          environment.OnEncoderLine(line);
                                  });
    // The job is removed before its signal registration is dropped, so a signal between the two
    // steps still finds the path registered.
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
    // The result is ignored on purpose of the return value: the conversion has succeeded even if
    // no record could be written, and ReuseTranscodedVideo then just returns the source name.
    WriteConversionRecord(mpeg1Path, output);
    return true;
}

} // namespace fw
