/*
 * Carries out one encoding run around av::TMpeg2FileEncoder, which does the decoding and encoding.
 * RunEncoding checks the settings and paths, opens the encoder on a temporary name, feeds it a
 * bitmap or a whole video, and finishes the stream. The encoder calls back for the source's
 * placement and aspect, which are worked out from the job's settings. Failures after opening are
 * gathered in one TEncodeOutcome, and its result alone decides at the end whether the temporary
 * file is renamed into place or removed.
 */
#include "encoder/EncodeRun.h"

#include <cstdio>
#include <filesystem>

#include "av/LogRoute.h"
#include "core/TemporaryFile.h"
#include "pictures/BitmapFile.h"
#include "pictures/PartialFile.h"

namespace fw {

namespace {

// The job's settings in the encoder's terms.
av::TMpeg2Settings Mpeg2SettingsOf(const TEncoderSettings& s)
{
    av::TMpeg2Settings m;
    m.Width = s.Width;
    m.Height = s.Height;
    const TRational rate = FrameRateOfCode(s.FrameRateCode);
    m.RateNum = rate.Num;
    m.RateDen = rate.Den;
    // Turns a display aspect into the shape of one pixel: 4:3 at 720 x 576 gives 1.3333 * 576 /
    // 720 = 1.0667. The product is a double before the division, so nothing is truncated.
    m.SampleAspect = s.AspectCode == 1 ? 1.0 : TargetDisplayAspect(s.AspectCode, s.Width, s.Height) * s.Height / s.Width;
    m.BitRate = s.BitRate;
    // For example 112 units make 1835008 bits; 0 is handed on as 0, meaning no size was asked for.
    m.VbvBits = s.VbvBufferSize > 0 ? s.VbvBufferSize * 16384 : 0;   // units of 16 kbit
    m.GopSize = s.GopSize();
    m.BFrames = s.BFrames;
    m.ClosedGops = s.ClosedGops;
    m.Interlaced = s.Interlaced;
    m.TopFieldFirst = s.TopFieldFirst;
    m.Profile = s.Profile;
    m.Level = s.Level;
    m.DcPrecision = s.DcPrecision;
    m.VideoFormat = s.VideoFormat;
    m.HasIntraMatrix = s.HasIntraMatrix;
    m.HasNonIntraMatrix = s.HasNonIntraMatrix;
    m.IntraMatrix = s.IntraMatrix;
    m.NonIntraMatrix = s.NonIntraMatrix;
    m.ProgramStream = s.ProgramStream;
    return m;
}

// A bitmap still becomes one GOP of itself.
bool EncodeBitmap(const TEncoderSettings& settings, av::TMpeg2FileEncoder& encoder, TEncodeOutcome& outcome)
{
    TBitmap24 still;
    // The exception is turned into an outcome here, as the encoder has not seen the source yet and
    // could not report this failure.
    try {
        still = LoadBitmap(settings.SourceFileName);
    } catch (const std::exception& e) {
        outcome = {EncodeSourceFailed, 0, e.what()};
        return false;
    }
    const double aspect = SourceDisplayAspect(settings.SourceAspect, still.Width, still.Height);
    // The stride is exactly three bytes per pixel, without the padding to four bytes that rows
    // have in a bitmap file: 15 bytes for a width of 5, not 16.
    const bool ok = encoder.EncodeStill(still.Pixels.data(), still.Width * 3, still.Width, still.Height, aspect,
                                        settings.GopSize());
    outcome = encoder.Outcome();
    return ok;
}

} // namespace

bool IsBitmapSource(const std::string& fileName)
{
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return false;
    char head[2] = {};
    // Goes by content, not by file extension. A file shorter than two bytes is no bitmap and takes
    // the video path.
    const bool bmp = std::fread(head, 1, 2, f) == 2 && head[0] == 'B' && head[1] == 'M';
    std::fclose(f);
    return bmp;
}

TEncodeOutcome RunEncoding(const TEncoderSettings& settings, const TEncodeProgress& progress)
{
    // libav's own warnings (a damaged source picture) are not ours to print: each failure says
    // why in one line of its own.
    av::RouteLog(nullptr);
    std::string error;
    if (!CheckEncoderSettings(settings, error))
        return {EncodeCodecFailed, 0, error};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(settings.SourceFileName, ec))
        return {EncodeSourceFailed, 0, "the source " + settings.SourceFileName + " does not exist"};
    // Compares the files themselves, so a link or another spelling of the source's path is caught
    // too. An output that does not exist yet yields false with ec set, and the run goes on.
    if (std::filesystem::equivalent(settings.SourceFileName, settings.OutputFileName, ec))
        return {EncodeOutputFailed, 0, "the output " + settings.OutputFileName + " would replace its own source"};
    RemoveStaleTemporaries(settings.OutputFileName);
    const std::string temp = PartialNameFor(settings.OutputFileName);
    TEncodeOutcome outcome;
    {
        // The enclosing block ends the encoder's life before the temporary file is renamed or
        // removed.
        av::TMpeg2FileEncoder encoder(
            Mpeg2SettingsOf(settings),
            [&settings](int w, int h, double aspect) {
                const TPlacement p = PlaceSource(settings, w, h, aspect);
                return av::TSourcePlace{p.X, p.Y, p.Width, p.Height, settings.Arrange == ArrangeCenter};
            },
            progress);
        // Returns before the common cleanup at the end, hence its own removal.
        if (const int rc = encoder.Open(temp, error); rc != EncodeDone) {
            std::filesystem::remove(temp, ec);
            return {rc, 0, error};
        }
        bool ok;
        if (IsBitmapSource(settings.SourceFileName)) {
            ok = EncodeBitmap(settings, encoder, outcome);
        } else {
            ok = encoder.EncodeVideoFile(settings.SourceFileName, [&settings](int w, int h) {
                return SourceDisplayAspect(settings.SourceAspect, w, h);
            });
            outcome = encoder.Outcome();
        }
        // Finish runs only after a successful encode, so it cannot overwrite an earlier reason for
        // failure; the frame count is kept.
        if (ok && !encoder.Finish(error))
            outcome = {EncodeOutputFailed, outcome.Frames, error};
    }
    if (outcome.Result == EncodeDone) {
        std::filesystem::rename(temp, settings.OutputFileName, ec);
        if (ec)
            outcome = {EncodeOutputFailed, outcome.Frames, "cannot write " + settings.OutputFileName + ": " + WriteFailureReason(ec.value())};
    }
    // Tested afresh rather than as an else, because a failed rename has just changed the outcome
    // and its temporary file must go as well.
    if (outcome.Result != EncodeDone)
        std::filesystem::remove(temp, ec);
    return outcome;
}

} // namespace fw
