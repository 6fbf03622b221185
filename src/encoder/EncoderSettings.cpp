/*
 * Turns the typed entries of a parsed job into the settings of one encoding run and does the
 * arithmetic that depends on them: GOP length, frame rate, display aspects and the place of the
 * source in the output picture. SettingsFromJob starts from the defaults, and its numeric readers
 * overwrite a field only when the entry exists with a usable type. It ends in
 * CheckEncoderSettings, so missing file names and values out of range are refused there and not
 * while reading. The functions share no state beyond the settings passed in.
 */
#include "encoder/EncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

const std::string VideoKey = "Job.MPEG.Video.";

// An integer entry of any width (other writers may pick a wider type than ours does).
bool IntegerOf(const TJobItem& item, const std::string& key, int64_t& out)
{
    // The result tells "absent or not numeric" apart from a stored zero, which callers need to
    // keep their defaults. A real value is rounded to the nearest integer, halves away from zero,
    // so 29.5 is read as 30.
    const TJobEntry* e = FindJobEntry(item, key);
    if (!e)
        return false;
    switch (e->Type) {
    case JobByte:
    case JobWord:
    case JobDword:
    case JobFalse:
    case JobTrue:
        out = e->Integer;
        return true;
    case JobExtended:
        out = static_cast<int64_t>(std::llround(e->Real));
        return true;
    default:
        return false;
    }
}

// Leaves out untouched when the entry is missing, not numeric or too large, so the caller's
// default stands. The range is tested in 64 bits before narrowing: 4294967297 would otherwise come
// out as 1.
void ReadInt(const TJobItem& item, const std::string& key, int& out)
{
    int64_t v = 0;
    if (IntegerOf(item, key, v) && v >= INT32_MIN && v <= INT32_MAX)
        out = static_cast<int>(v);
}

void ReadBool(const TJobItem& item, const std::string& key, bool& out)
{
    int64_t v = 0;
    if (IntegerOf(item, key, v))
        out = v != 0;
}

// A missing entry, one of another type and an empty text all give an empty string; SettingsFromJob
// takes that as "not given".
std::string TextOf(const TJobItem& item, const std::string& key)
{
    const TJobEntry* e = FindJobEntry(item, key);
    return e && (e->Type == JobString || e->Type == JobName) ? e->Text : std::string();
}

// Takes the table whole or not at all: has becomes true only after all 64 bytes are copied, and
// otherwise both outputs stay as they were.
void ReadMatrix(const TJobItem& item, const std::string& key, bool& has, std::array<uint8_t, 64>& out)
{
    const TJobEntry* e = FindJobEntry(item, key);
    if (!e || e->Type != JobData || e->Text.size() != 64)
        return;
    // A zero step cannot be used; such a table is left out rather than encoded wrongly.
    if (std::any_of(e->Text.begin(), e->Text.end(), [](char c) { return c == 0; }))
        return;
    std::copy(e->Text.begin(), e->Text.end(), out.begin());
    has = true;
}

bool Contains(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

// Rounds to the nearest integer first and then clears the lowest bit, so 405.4 becomes 405 and
// then 404. The floor of 2 keeps a very flat or narrow picture from vanishing.
int EvenDown(double v)
{
    return std::max(2, static_cast<int>(std::lround(v)) & ~1);
}

} // namespace

int TEncoderSettings::GopSize() const
{
    int gop = std::max(1, (IFrames + PFrames) * (BFrames + 1));
    if (MaxGopFrames > 0)
        gop = std::min(gop, MaxGopFrames);
    return gop;
}

TRational FrameRateOfCode(int code)
{
    // Entry 0 is a filler that lets the code index the table directly.
    static const TRational rates[] = {{0, 1},     {24000, 1001}, {24, 1},   {25, 1},      {30000, 1001},
                                      {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};
    return code >= 1 && code <= 8 ? rates[code] : TRational{0, 1};
}

double SourceDisplayAspect(int code, int width, int height)
{
    switch (code) {
    case 2: case 8: case 12: case 13: case 40: case 44:
        return 4.0 / 3.0;
    case 3: case 6: case 14:
        return 16.0 / 9.0;
    case 15:
        return 2.21;
    case 1:
        return height > 0 ? static_cast<double>(width) / height : 0;
    default:
        return 0;
    }
}

// A zero height gives 1 here, not 0 as in SourceDisplayAspect, because PlaceSource divides by the
// result.
double TargetDisplayAspect(int code, int width, int height)
{
    switch (code) {
    case 2:
        return 4.0 / 3.0;
    case 3:
        return 16.0 / 9.0;
    case 4:
        return 2.21;
    default:
        return height > 0 ? static_cast<double>(width) / height : 1;
    }
}

TPlacement PlaceSource(const TEncoderSettings& s, int srcW, int srcH, double srcAspect)
{
    // Begins as the whole picture, which is also the answer for stretching and for a source of
    // unknown size.
    TPlacement p{0, 0, s.Width, s.Height};
    if (srcW <= 0 || srcH <= 0 || s.Arrange == ArrangeStretch)
        return p;
    if (s.Arrange == ArrangeCenter) {
        p.Width = std::min(s.Width, srcW) & ~1;
        p.Height = std::min(s.Height, srcH) & ~1;
    } else {
        if (srcAspect <= 0)
            srcAspect = static_cast<double>(srcW) / srcH;
        // Compares display aspects, not pixel counts, so pixels that are not square are allowed
        // for. A 16:9 source in a 720 x 576 picture of 4:3 has ratio 1.333: the height shrinks to
        // 432 and Y becomes 72. A 4:3 source in a 16:9 picture 720 wide has ratio 0.75: the width
        // shrinks to 540 and X becomes 90.
        const double dstAspect = TargetDisplayAspect(s.AspectCode, s.Width, s.Height);
        const double ratio = srcAspect / dstAspect;
        if (ratio > 1.03)
            p.Height = std::min(s.Height, EvenDown(s.Height / ratio));
        else if (ratio < 1 / 1.03)
            p.Width = std::min(s.Width, EvenDown(s.Width * ratio));
    }
    // Rounding down to even can make the margins unequal: a height of 434 in 576 leaves 142 lines,
    // 70 above and 72 below.
    p.X = ((s.Width - p.Width) / 2) & ~1;
    p.Y = ((s.Height - p.Height) / 2) & ~1;
    return p;
}

// Stops at the first setting that fails and describes that one; error is left alone when
// everything passes.
bool CheckEncoderSettings(const TEncoderSettings& s, std::string& error)
{
    if (s.Width < 16 || s.Width > 4095 || s.Height < 16 || s.Height > 4095) {
        error = "a picture size of " + std::to_string(s.Width) + " x " + std::to_string(s.Height) +
                " cannot be encoded (16 to 4095 each way)";
        return false;
    }
    if (FrameRateOfCode(s.FrameRateCode).Num == 0) {
        error = "unknown frame rate code " + std::to_string(s.FrameRateCode);
        return false;
    }
    if (s.AspectCode < 1 || s.AspectCode > 4) {
        error = "unknown aspect ratio code " + std::to_string(s.AspectCode);
        return false;
    }
    if (s.BitRate < 100000 || s.BitRate > 80000000) {
        error = "a bit rate of " + std::to_string(s.BitRate) + " bit/s cannot be encoded (100 kbit/s to 80 Mbit/s)";
        return false;
    }
    if (s.IFrames < 0 || s.PFrames < 0 || s.BFrames < 0 || s.BFrames > 4 || s.MaxGopFrames < 0 ||
        s.IFrames + s.PFrames > 255) {
        error = "the GOP structure I " + std::to_string(s.IFrames) + ", P " + std::to_string(s.PFrames) + ", B " +
                std::to_string(s.BFrames) + " cannot be encoded";
        return false;
    }
    if (s.DcPrecision < 0 || s.DcPrecision > 3) {
        error = "unknown intra DC precision " + std::to_string(s.DcPrecision);
        return false;
    }
    if (s.SourceFileName.empty()) {
        error = "the job names no source file";
        return false;
    }
    if (s.OutputFileName.empty()) {
        error = "the job names no output file";
        return false;
    }
    return true;
}

bool SettingsFromJob(const TJobDocument& job, TEncoderSettings& s, std::string& error)
{
    const TJobItem& top = job.Entries;
    // Clears what an earlier job left in s, since most readers below keep a field whose entry is
    // missing.
    s = TEncoderSettings{};
    const std::string streamType = TextOf(top, "Job.MPEG.OutputStreamType");
    s.ProgramStream = Contains(streamType, "System");
    const std::string videoType = TextOf(top, VideoKey + "StreamType");
    // A job without a stream type is accepted; one that names a type must have MPEG2 in it.
    if (!videoType.empty() && !Contains(videoType, "MPEG2")) {
        error = "the job asks for a video stream type this encoder does not make (" + videoType + ")";
        return false;
    }
    ReadInt(top, VideoKey + "Width", s.Width);
    ReadInt(top, VideoKey + "Height", s.Height);
    ReadInt(top, VideoKey + "FrameRate", s.FrameRateCode);
    ReadInt(top, VideoKey + "AspectRatio", s.AspectCode);
    ReadInt(top, VideoKey + "DC_prec", s.DcPrecision);
    // "NonInterlace" contains "Interlace", so the longer word has to be excluded or it would
    // switch interlacing on. Without the entry the default stays.
    const std::string mode = TextOf(top, VideoKey + "VideoEncodeMode");
    if (!mode.empty())
        s.Interlaced = Contains(mode, "Interlace") && !Contains(mode, "NonInterlace") && !Contains(mode, "Progressive");
    // Read without ReadInt because the field has 64 bits; the limits are applied in
    // CheckEncoderSettings.
    int64_t rate = 0;
    if (IntegerOf(top, VideoKey + "CBR_BitRate", rate))
        s.BitRate = rate;
    ReadInt(top, VideoKey + "VBVBufferSize", s.VbvBufferSize);
    ReadInt(top, VideoKey + "GOP_I_FrameCount", s.IFrames);
    ReadInt(top, VideoKey + "GOP_P_FrameCount", s.PFrames);
    ReadInt(top, VideoKey + "GOP_B_FrameCount", s.BFrames);
    ReadInt(top, VideoKey + "GOP_MaxFrameCount", s.MaxGopFrames);
    ReadBool(top, VideoKey + "GOP_BitStreamForEdit", s.ClosedGops);
    ReadInt(top, VideoKey + "Profile", s.Profile);
    ReadInt(top, VideoKey + "Level", s.Level);
    ReadInt(top, VideoKey + "VideoFormat", s.VideoFormat);
    ReadMatrix(top, VideoKey + "QuantizeMatrix_Intra", s.HasIntraMatrix, s.IntraMatrix);
    ReadMatrix(top, VideoKey + "QuantizeMatrix_NonIntra", s.HasNonIntraMatrix, s.NonIntraMatrix);

    // Only the first source of the list is used. Without one, SourceFileName stays empty and the
    // final check refuses the job.
    const TJobEntry* sources = FindJobEntry(top, "Job.SourceList");
    if (sources && sources->Type == JobList && !sources->Items.empty()) {
        const TJobItem& src = sources->Items.front();
        s.SourceFileName = TextOf(src, "Video.SourceFileName");
        ReadInt(src, "Video.AspectRatio", s.SourceAspect);
        ReadBool(src, "Video.TopFieldFirst", s.TopFieldFirst);
        ReadInt(src, "Video.ImageArrange.FillColor", s.FillColor);
        // The order decides for a name that matches twice: one with both KeepAspect and FullScreen
        // keeps the aspect. A name that matches nothing leaves the default, which keeps the aspect
        // too.
        const std::string arrange = TextOf(src, "Video.ImageArrange.ArrangeType");
        if (Contains(arrange, "KeepAspect") || arrange.empty())
            s.Arrange = ArrangeKeepAspect;
        else if (Contains(arrange, "FullScreen"))
            s.Arrange = ArrangeStretch;
        else if (Contains(arrange, "Center"))
            s.Arrange = ArrangeCenter;
    }
    s.OutputFileName = TextOf(top, "Job.OutputFileName");
    return CheckEncoderSettings(s, error);
}

} // namespace fw
