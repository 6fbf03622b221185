/*
 * Writes and reads the binary job files of an external MPEG encoder, a tagged stream of keys,
 * value types and values. For writing, the settings are appended to a byte buffer in a fixed
 * order, and the finished buffer goes to a newly created file. For reading, a recursive parser
 * walks the same format with a bounds check ahead of the reads and fills a tree of entries, which
 * is emptied again if the file proves damaged. Both directions share the start bytes, the class
 * name and the rule that two zero bytes close a run of entries, so a format change has to be made
 * on both sides. The job sits in a private temporary folder that is made first and removed last.
 */
#include "pictures/EncoderJob.h"

#include "core/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace fw {

namespace {

// The start every job file has: a resource header (its size field is always the same, whatever
// follows) and the stream signature.
constexpr uint8_t JobStart[17] = {0xFF, 0x0A, 0x00, 'J', 'O', 'B', 0x00, 0x30, 0x10,
                                  0x24, 0x1D, 0x00, 0x00, 'T', 'P', 'F', '0'};
// Written by the TParamStream constructor and demanded by the parser, which refuses a job with
// another class name.
constexpr const char* JobClassName = "TMPEGEncodeJobFile";
// Limits the parser's recursion, so a file of lists within lists cannot exhaust the stack.
constexpr int MaxListDepth = 8;

} // namespace

// BuildEncoderJob copies the 64 bytes into the job in the order they stand here. The table is not
// symmetric (second row, fourth value is 24; fourth row, second value is 22), so exchanging rows
// and columns would change the job.
const uint8_t JobIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,   //
    16, 16, 22, 24, 27, 29, 34, 37,   //
    19, 22, 26, 27, 29, 34, 34, 38,   //
    22, 22, 26, 27, 29, 34, 37, 40,   //
    22, 26, 27, 29, 32, 35, 40, 48,   //
    26, 27, 29, 32, 35, 40, 48, 58,   //
    26, 27, 29, 34, 38, 46, 56, 69,   //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// Copied into the job byte for byte like the intra table, under its own key.
const uint8_t JobNonIntraMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23,   //
    17, 18, 19, 20, 21, 22, 23, 24,   //
    18, 19, 20, 21, 22, 23, 24, 25,   //
    19, 20, 21, 22, 23, 24, 26, 27,   //
    20, 21, 22, 23, 25, 26, 27, 28,   //
    21, 22, 23, 24, 26, 27, 28, 30,   //
    22, 23, 24, 26, 27, 28, 30, 31,   //
    23, 24, 25, 27, 28, 30, 31, 33,
};

// Returns the first entry whose key matches exactly, or null. Duplicates after it are not
// reported, and lists inside the item are not searched. The pointer refers into the item and is
// invalid once the item's entries are moved or destroyed.
const TJobEntry* FindJobEntry(const TJobItem& item, const std::string& key)
{
    for (const TJobEntry& e : item)
        if (e.Key == key)
            return &e;
    return nullptr;
}

// Writes the 80-bit extended format, low byte first: eight bytes of mantissa with an explicit
// leading 1, then 15 bits of exponent and the sign. For 20.0, frexp gives 0.625 and e = 5, so the
// mantissa is A000000000000000 and the exponent 5 - 1 + 16383 = 16387 (4003 hex); the last three
// bytes are A0 03 40.
void EncodeExtended(double v, uint8_t out[10])
{
    std::memset(out, 0, 10);
    // signbit rather than v < 0, so that negative zero keeps its sign.
    uint16_t signAndExponent = std::signbit(v) ? 0x8000 : 0;
    uint64_t mantissa = 0;
    if (std::isnan(v)) {
        signAndExponent |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        signAndExponent |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (v != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e);   // 0.5 <= m < 1, exact in 64 bits
        // m is below 1, so the product stays below 2^64 and fits; a double has 53 significant
        // bits, so nothing is lost.
        mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        // frexp puts the value in 0.5 to 1 while the format counts from 1 to 2, hence the - 1. A
        // double's exponent range is far smaller than 15 bits, so the sum cannot reach the sign
        // bit.
        signAndExponent |= static_cast<uint16_t>(e - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    out[8] = static_cast<uint8_t>(signAndExponent);
    out[9] = static_cast<uint8_t>(signAndExponent >> 8);
}

// Reverses EncodeExtended. Mantissas with more than 53 significant bits are rounded to the nearest
// double, and values too large for a double become infinity.
double DecodeExtended(const uint8_t in[10])
{
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | in[i];
    const uint16_t signAndExponent = static_cast<uint16_t>(in[8] | (in[9] << 8));
    const bool negative = (signAndExponent & 0x8000) != 0;
    const int exponent = signAndExponent & 0x7FFF;
    double v = 0;
    // The shift drops the explicit leading bit, which infinity has set; any bit left after that
    // means NaN.
    if (exponent == 0x7FFF)
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    else if (mantissa != 0)
        v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

// --- Writing -----------------------------------------------------------------------------------

TParamStream::TParamStream()
{
    Out.assign(std::begin(JobStart), std::end(JobStart));
    ShortString(JobClassName);
    Out.push_back(0);
}

// One length byte followed by the characters, without a terminating zero.
void TParamStream::ShortString(const std::string& s)
{
    // Longer texts cannot be written; callers check paths before building a job.
    const size_t n = std::min<size_t>(s.size(), 255);
    Out.push_back(static_cast<uint8_t>(n));
    Out.insert(Out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Appends the low bytes of v, least significant first; higher bytes are dropped without a check. A
// width of 720 in two bytes becomes D0 02. The parser extends the sign on reading, so a byte holds
// -128 to 127: 200 would come back as -56.
void TParamStream::Integer(int64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        Out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

// Starts each entry: the key, then the type byte that tells a reader how the value is laid out.
// The key must not be empty, because a zero length byte in its place closes the run of entries.
void TParamStream::Key(const std::string& key, TJobValueType type)
{
    ShortString(key);
    Out.push_back(type);
}

void TParamStream::Byte(const std::string& key, int v)
{
    Key(key, JobByte);
    Integer(v, 1);
}

void TParamStream::Word(const std::string& key, int v)
{
    Key(key, JobWord);
    Integer(v, 2);
}

void TParamStream::Dword(const std::string& key, int64_t v)
{
    Key(key, JobDword);
    Integer(v, 4);
}

void TParamStream::Extended(const std::string& key, double v)
{
    Key(key, JobExtended);
    uint8_t bytes[10];
    EncodeExtended(v, bytes);
    Out.insert(Out.end(), bytes, bytes + 10);
}

// Same layout as Name; the type byte alone tells free text from an identifier.
void TParamStream::String(const std::string& key, const std::string& v)
{
    Key(key, JobString);
    ShortString(v);
}

void TParamStream::Name(const std::string& key, const std::string& v)
{
    Key(key, JobName);
    ShortString(v);
}

// The type byte is the value, so nothing follows it.
void TParamStream::Bool(const std::string& key, bool v)
{
    Key(key, v ? JobTrue : JobFalse);
}

// The length takes four bytes here, so data may be longer than the 255 bytes of a short string.
// Empty data is a length of 0 and nothing more.
void TParamStream::Data(const std::string& key, const std::vector<uint8_t>& v)
{
    Key(key, JobData);
    Integer(static_cast<int64_t>(v.size()), 4);
    Out.insert(Out.end(), v.begin(), v.end());
}

// Writes the companion flag of a setting under the setting's own key plus a suffix. It does not
// write the setting itself.
void TParamStream::ReadOnly(const std::string& key, bool v)
{
    Bool(key + "_ReadOnly", v);
}

// Opens a list of count items, 0 to 255 as the count has one byte. Exactly that many runs of
// entries must follow, each closed by EndItem. The list has no closing mark of its own, so an
// empty one is complete after this call.
void TParamStream::BeginList(const std::string& key, int count)
{
    Key(key, JobList);
    Out.push_back(static_cast<uint8_t>(count));
}

// The first zero stands where the next key's length would be, the second where a type would follow
// an empty key. The parser insists on both.
void TParamStream::EndItem()
{
    Out.push_back(0);
    Out.push_back(0);
}

// Closes the outermost run of entries. The bytes equal those of EndItem, but this call belongs
// once at the very end.
void TParamStream::Finish()
{
    Out.push_back(0);
    Out.push_back(0);
}

// Lays out a complete job in memory: video settings, audio settings, one source item, then the
// output settings. The caller chooses paths, bit rate, aspects, size, stream type and PAL or not;
// everything else is fixed. Paths must already fit 255 bytes, since longer ones would be cut in
// ShortString.
std::vector<uint8_t> BuildEncoderJob(const std::string& sourcePath, const std::string& outputPath, int bitRateKbit,
                                     int sourceAspect, int targetAspect, int width, int height, bool programStream,
                                     bool pal)
{
    TParamStream s;
    const std::string v = "Job.MPEG.Video.";
    s.Name("Job.MPEG.WizardTargetMedia", "MPEGConfig_TargetMediaType_Unknown");
    s.Bool("Job.MPEG.WizardAutoCalcVideoBitRate", false);
    s.Bool("Job.MPEG.WizardAutoChooseList.EnableVideoSize", false);
    s.BeginList("Job.MPEG.WizardAutoChooseList.VideoSize", 0);
    s.Bool("Job.MPEG.WizardAutoChooseList.EnableVideoGOP", false);
    s.BeginList("Job.MPEG.WizardAutoChooseList.VideoGOP", 0);
    s.Name("Job.MPEG.OutputStreamType",
           programStream ? "MPEG_OutputStreamType_System_VideoOnly" : "MPEG_OutputStreamType_VideoOnly");
    s.ReadOnly("Job.MPEG.OutputStreamType", false);
    s.Name(v + "StreamType", "MPEGVideoEncoder_StreamType_MPEG2");
    s.ReadOnly(v + "StreamType", false);
    s.Word(v + "Width", width);
    s.ReadOnly(v + "Width", false);
    s.Word(v + "Height", height);
    s.ReadOnly(v + "Height", false);
    s.Byte(v + "YUVFormat", 1);
    s.ReadOnly(v + "YUVFormat", false);
    s.Byte(v + "DC_prec", 0);
    s.ReadOnly(v + "DC_prec", false);
    s.Name(v + "VideoEncodeMode", "MPEGVideoEncoder_VideoEncodeMode_Interlace");
    s.ReadOnly(v + "VideoEncodeMode", false);
    s.Byte(v + "FrameRate", pal ? 3 : 4);
    s.ReadOnly(v + "FrameRate", false);
    // The aspect of the encoded video; the aspect of the source goes into the source item below.
    s.Byte(v + "AspectRatio", targetAspect);
    s.ReadOnly(v + "AspectRatio", false);
    s.Name(v + "RateControlMode", "MPEGVideoEncoder_RateControlMode_CBR");
    s.ReadOnly(v + "RateControlMode", false);
    for (const char* k : {"MaxBitRate", "MinBitRate", "MinAvgBitRate"}) {
        s.Byte(v + k, 0);
        s.ReadOnly(v + k, false);
    }
    // Given in kilobits and stored in bits: 6000 becomes 6000000. Widened before multiplying so
    // that the product cannot overflow an int. The VBR figures below are constants and do not
    // follow this rate.
    s.Dword(v + "CBR_BitRate", static_cast<int64_t>(bitRateKbit) * 1000);
    s.Name(v + "VBR_MultipassVBRAlgorithm", "MPEGVideoEncoder_MultipassVBRAlgorithm_MultipassCQ");
    s.Dword(v + "VBR_AvgBitRate", 6000000);
    s.Dword(v + "VBR_MaxBitRate", 9000000);
    s.Dword(v + "VBR_MinBitRate", 3000000);
    s.Byte(v + "VBR_MaxPassCount", 2);
    s.Bool(v + "VBR_EnablePadding", false);
    for (const char* mode : {"MVBR", "AVBR", "CQ"}) {
        s.Dword(v + mode + "_MaxBitRate", 9000000);
        s.Byte(v + mode + "_MinBitRate", 0);
        s.Bool(v + mode + "_EnablePadding", false);
    }
    const struct {
        const char* Key;
        int Value;
    } gop[] = {
        {"VBVBufferSize", 0},
        {"GOP_SeqHeaderInterval", 0},
        {"GOP_I_FrameCount", 1},
        {"GOP_P_FrameCount", pal ? 4 : 5},
        {"GOP_B_FrameCount", 2},
    };
    for (const auto& g : gop) {
        s.Byte(v + g.Key, g.Value);
        s.ReadOnly(v + g.Key, false);
    }
    s.Bool(v + "GOP_BitStreamForEdit", true);
    s.ReadOnly(v + "GOP_BitStreamForEdit", false);
    s.Byte(v + "GOP_MaxFrameCount", pal ? 15 : 18);
    s.ReadOnly(v + "GOP_MaxFrameCount", false);
    // Only the companion flags stand here; the matrices themselves follow further down as data.
    s.Bool(v + "QuantizeMatrix_Intra_ReadOnly", false);
    s.Bool(v + "QuantizeMatrix_NonIntra_ReadOnly", false);
    const struct {
        const char* Key;
        int Value;
    } format[] = {
        {"Profile", 4}, {"Level", 8}, {"VideoFormat", pal ? 1 : 2}, {"DisplayWidth", 0}, {"DisplayHeight", 0},
    };
    for (const auto& f : format) {
        s.Byte(v + f.Key, f.Value);
        s.ReadOnly(v + f.Key, false);
    }
    s.Name(v + "MotionSearchSpeed", "MPEGVideoEncoder_MotionSearchSpeed_Normal");
    s.Bool(v + "MotionSearch_AlwaysHalfPel", true);
    s.Bool(v + "UseFloatDCT", false);
    s.Bool(v + "QuantizeMode", false);
    s.Byte(v + "QuantizeModeVal_Intra", 35);
    s.Byte(v + "QuantizeModeVal_NonIntra", 35);
    s.Bool(v + "YUVBasicYCbCr", false);
    s.Data(v + "QuantizeMatrix_Intra", std::vector<uint8_t>(std::begin(JobIntraMatrix), std::end(JobIntraMatrix)));
    s.Data(v + "QuantizeMatrix_NonIntra",
           std::vector<uint8_t>(std::begin(JobNonIntraMatrix), std::end(JobNonIntraMatrix)));
    s.Extended(v + "VBR_Quality_P", 0.0);
    s.Extended(v + "VBR_Quality_B", 20.0);
    s.Extended(v + "MVBR_Quality_P", 0.0);
    s.Extended(v + "MVBR_Quality_B", 20.0);
    s.Extended(v + "AVBR_Quality", 50.0);
    s.Extended(v + "CQ_Quality", 50.0);
    s.Extended(v + "CQ_Quality_P", 0.0);
    s.Extended(v + "CQ_Quality_B", 20.0);

    const std::string a = "Job.MPEG.Audio.";
    s.Name(a + "StreamType", "MPEGAudioEncoder_StreamType_MPEG1_Layer2");
    s.ReadOnly(a + "StreamType", false);
    s.Dword(a + "SamplingFrequency", 48000);
    s.ReadOnly(a + "SamplingFrequency", false);
    s.Byte(a + "ChannelMode", 0);
    s.ReadOnly(a + "ChannelMode", false);
    s.Bool(a + "CantUseMono", false);
    s.Dword(a + "BitRate", 1536000);
    s.ReadOnly(a + "BitRate", false);
    for (const char* flag : {"CalcCRC", "OriginalFlag", "CopyrightFlag", "PrivateFlag"}) {
        s.Bool(a + flag, false);
        s.ReadOnly(a + flag, false);
    }
    s.Byte(a + "EmphasisType", 0);
    s.ReadOnly(a + "EmphasisType", false);
    s.Name("Job.MPEG.System.StreamType", "MPEGSystemEncoder_StreamType_MPEG2_Program");
    // The one companion flag in the job that is set to true.
    s.ReadOnly("Job.MPEG.System.StreamType", true);
    s.Bool("Job.MPEG.System.EnableCommentText", false);

    // The one source item.
    s.BeginList("Job.SourceList", 1);
    s.String("Video.SourceFileName", sourcePath);
    s.Bool("Video.SourceRange.Enabled", false);
    s.BeginList("Video.SourceRange.SubRangeList", 0);
    s.Extended("Video.SourceRange.StartTime", 0.0);
    s.Extended("Video.SourceRange.EndTime", -1.0);
    s.Bool("Video.InterlaceImage", false);
    s.Bool("Video.TopFieldFirst", pal);
    s.Byte("Video.AspectRatio", sourceAspect);
    s.Name("Video.ImageArrange.ArrangeType", "MPEGVideoConfig_ImageArrangeType_FullScreen_KeepAspectRatio");
    // The picture is arranged at the same width and height as the encoded video.
    s.Word("Video.ImageArrange.Width", width);
    s.Word("Video.ImageArrange.Height", height);
    s.Byte("Video.ImageArrange.FillColor", 0);
    s.Bool("Video.EnableNoiseReduction", false);
    s.Byte("Video.NoiseReduction", 20);
    s.Byte("Video.NoiseReductionRange", 1);
    s.Byte("Video.NoiseReduction3D", 20);
    s.Bool("Video.NoiseReduction3DHiCQ", false);
    s.Bool("Video.EnableEdgePower", false);
    s.Byte("Video.EdgePowerX", 0);
    s.Byte("Video.EdgePowerY", 0);
    s.Bool("Video.EdgePowerField", false);
    s.Bool("Video.EnableDeinterlace", false);
    s.Name("Video.Deinterlace", "VideoFilter_Deinterlace_None");
    s.Bool("Video.DeinterlaceEx.Enabled", false);
    s.Byte("Video.DeinterlaceEx.FrameRate1", 4);
    s.Byte("Video.DeinterlaceEx.FrameRate2", 5);
    s.Bool("Video.DeinterlaceEx.AutoProcess", false);
    s.Name("Video.DeinterlaceEx.AutoType", "MPEGEncodeJob_Source_Video_DeinterlaceEx_AutoType_24fps_NonInterlace");
    s.Name("Video.DeinterlaceEx.AutoDeinterlaceType",
           "MPEGEncodeJob_Source_Video_DeinterlaceEx_Auto_Deinterlace_Force");
    s.Name("Video.DeinterlaceEx.AutoForceDeinterlaceType", "VideoFilter_Deinterlace_None");
    s.Word("Video.DeinterlaceEx.AutoDeinterlaceTgreshold", 600);
    s.Data("Video.DeinterlaceEx.List", {6, 0, 0, 0, 0, 0, 0, 0});
    s.Data("Video.DeinterlaceEx.Cache", {});
    s.Bool("Video.Clipping.Enabled", false);
    for (const char* side : {"Left", "Right", "Top", "Bottom"})
        s.Byte(std::string("Video.Clipping.") + side, 0);
    for (const char* side : {"Left", "Right", "Top", "Bottom"})
        s.Bool(std::string("Video.Clipping.") + side + "Mask", false);
    s.Bool("Video.EnableGhostReduction", false);
    s.BeginList("Video.GhostReduction", 0);
    s.Bool("Video.ColorCorrection.Enabled", false);
    for (const char* c : {"Brightness", "Contrast", "Gamma", "RedContrast", "BlueContrast"})
        s.Byte(std::string("Video.ColorCorrection.") + c, 0);
    s.Bool("Video.ColorCorrection.EnableCustom", false);
    s.BeginList("Video.ColorCorrection.Customs", 0);
    s.Bool("Video.EnableForceIPict", false);
    s.BeginList("Video.ForceIPict", 0);
    s.Bool("Video.AutoForceIPict", false);
    s.Bool("Video.AutoForceIPict_NewGroupMode", false);
    s.Bool("Video.Enable32Pulldown", false);
    s.Bool("Video.NoConvertFrameRate", false);
    s.Bool("Audio.SourceRange.Enabled", false);
    s.BeginList("Audio.SourceRange.SubRangeList", 0);
    s.Extended("Audio.SourceRange.StartTime", 0.0);
    s.Extended("Audio.SourceRange.EndTime", -1.0);
    s.Bool("Audio.Effect.Enabled", true);
    s.Bool("Audio.Effect.EnableVolume", false);
    s.Extended("Audio.Effect.Volume", 1.0);
    s.Bool("Audio.Effect.EnableFadeIn", false);
    s.Word("Audio.Effect.FadeInTime", 500);
    s.Bool("Audio.Effect.EnableFadeOut", false);
    s.Word("Audio.Effect.FadeOutTime", 500);
    // Closes the source item. The entries after it belong to the job again; without this call they
    // would be read as part of the source.
    s.EndItem();

    s.String("Job.OutputFileName", outputPath);
    s.Name("Job.OutputFileType", "MPEGEncodeJob_OutputFileType_MPEG");
    const std::string avi = "Job.OutputConfig_AVI.";
    s.Bool(avi + "EnableVideo", false);
    for (const char* k : {"VideoCodecHandler", "VideoKeyFrameRate", "VideoDataRate", "VideoQuality"})
        s.Byte(avi + k, 0);
    s.Bool(avi + "VideoEnableForceKeyFrame", false);
    s.Bool(avi + "VideoEnableForceCopyFrame", false);
    s.Bool(avi + "EnableAudio", false);
    s.Byte(avi + "InterleaveFrames", 0);
    s.Data(avi + "VideoCodecConfig", {0, 0, 0, 0});
    s.Data(avi + "AudioFormat", {0, 0, 0, 0});
    s.Data("Job.OutputConfig_Wave.Format", {0, 0, 0, 0});
    s.Name("Job.OutputConfig_Graphic.OutputType", "MPEGEncodeJob_OutputGraphicConfig_OutputType_BMP");
    s.Byte("Job.OutputConfig_Graphic.JPEGCompressionQuality", 80);
    s.Finish();
    return s.Bytes();
}

// Returns the number of bytes written, or 0 on failure. An earlier job and an earlier output are
// deleted first, even if the call then refuses its paths, so an old result is not taken for a new
// one.
int64_t WriteEncoderJob(const std::string& jobPath, const std::string& sourcePath, const std::string& outputPath,
                        int bitRateKbit, int sourceAspect, int targetAspect, int width, int height,
                        bool programStream, bool pal)
{
    std::error_code ec;
    std::filesystem::remove(jobPath, ec);
    std::filesystem::remove(outputPath, ec);
    // A path that does not fit a short string would name another file; refuse it instead.
    if (jobPath.empty() || sourcePath.empty() || outputPath.empty() || sourcePath.size() > 255 ||
        outputPath.size() > 255)
        return 0;
    const std::vector<uint8_t> bytes =
        BuildEncoderJob(sourcePath, outputPath, bitRateKbit, sourceAspect, targetAspect, width, height, programStream,
                        pal);
    // O_EXCL: the job folder is private, so an existing name there means someone else's file.
    const int fd = ::open(jobPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    size_t done = 0;
    // write may accept fewer bytes than asked, so each round continues where the last one ended.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == bytes.size() && ::close(fd) == 0;
    // An incomplete job is deleted again before failure is reported.
    if (!ok) {
        std::filesystem::remove(jobPath, ec);
        return 0;
    }
    return static_cast<int64_t>(bytes.size());
}

// --- Reading -----------------------------------------------------------------------------------

namespace {

// Reads one job from a byte vector that must outlive the parser. Pos moves forward and never
// passes the end, because each read is preceded by Need. Methods return false on failure and leave
// the reason in Error, where the first message is kept since it is nearest to the cause.
class TJobParser {
public:
    explicit TJobParser(const std::vector<uint8_t>& bytes) : In(bytes) {}

    bool Document(TJobDocument& doc, std::string& error)
    {
        // Compares the first 9 bytes and the signature at byte 13. Bytes 9 to 12, the size field,
        // are not compared, so a job with another size there is still accepted.
        if (In.size() < sizeof(JobStart) || std::memcmp(In.data(), JobStart, 9) != 0 ||
            std::memcmp(In.data() + 13, "TPF0", 4) != 0) {
            error = "not an encoder job file (its start is wrong)";
            return false;
        }
        Pos = sizeof(JobStart);
        std::string className, objectName;
        if (!ShortString(className) || className != JobClassName) {
            error = "not an encoder job file (no job class name)";
            return false;
        }
        // The object name is read just to get past it. Bytes after the closing zeros of the
        // outermost run are not examined.
        if (!ShortString(objectName) || !Entries(doc.Entries, 0)) {
            error = Error.empty() ? "the job file is cut short" : Error;
            return false;
        }
        return true;
    }

private:
    // Checks that n more bytes exist. It compares with what remains; since Pos never exceeds the
    // size, the subtraction cannot wrap.
    bool Need(size_t n)
    {
        if (In.size() - Pos < n) {
            if (Error.empty())
                Error = "the job file is cut short at byte " + std::to_string(Pos);
            return false;
        }
        return true;
    }

    bool ShortString(std::string& s)
    {
        if (!Need(1))
            return false;
        const size_t n = In[Pos++];
        if (!Need(n))
            return false;
        s.assign(reinterpret_cast<const char*>(In.data() + Pos), n);
        Pos += n;
        return true;
    }

    // The caller must have called Need for these bytes, and bytes must be 1 to 8, as the shift
    // below would otherwise be invalid.
    int64_t Integer(int bytes)
    {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | In[Pos + static_cast<size_t>(i)];
        Pos += static_cast<size_t>(bytes);
        const int shift = 64 - 8 * bytes;
        // Moves the value's top bit to bit 63 and back down: the single byte FF becomes -1, while
        // D0 02 stays 720.
        return static_cast<int64_t>(v << shift) >> shift;   // sign-extended
    }

    // A run of entries up to its two closing zero bytes.
    bool Entries(TJobItem& item, int depth)
    {
        for (;;) {
            if (!Need(1))
                return false;
            // A zero key length ends the run, so an entry with an empty key cannot occur.
            if (In[Pos] == 0) {
                ++Pos;
                if (!Need(1))
                    return false;
                if (In[Pos++] != 0)
                    return Fail("an entry list is not closed properly at byte " + std::to_string(Pos - 1));
                return true;
            }
            TJobEntry e;
            if (!ShortString(e.Key) || !Need(1))
                return false;
            // Remembered because Value moves Pos on, while the message has to name the place of
            // the type byte.
            const size_t typeAt = Pos;
            e.Type = static_cast<TJobValueType>(In[Pos++]);
            // A false result with no Error set means that no case matched the type. Every other
            // failure in Value has already recorded its reason.
            if (!Value(e, depth))
                return Error.empty() ? Fail("unknown value type " + std::to_string(In[typeAt]) + " for \"" + e.Key +
                                            "\" at byte " + std::to_string(typeAt))
                                     : false;
            // Appended in file order, with repeated keys kept.
            item.push_back(std::move(e));
        }
    }

    // Reads the value for e.Type into the matching field: numbers and flags into Integer, extended
    // values into Real, texts and raw data into Text, list items into Items. The type byte has
    // been consumed already.
    bool Value(TJobEntry& e, int depth)
    {
        switch (e.Type) {
        case JobByte:
        case JobWord:
        case JobDword: {
            const int n = e.Type == JobByte ? 1 : e.Type == JobWord ? 2 : 4;
            if (!Need(static_cast<size_t>(n)))
                return false;
            e.Integer = Integer(n);
            return true;
        }
        case JobExtended:
            if (!Need(10))
                return false;
            e.Real = DecodeExtended(In.data() + Pos);
            Pos += 10;
            return true;
        case JobString:
        case JobName:
            return ShortString(e.Text);
        case JobFalse:
        case JobTrue:
            e.Integer = e.Type == JobTrue ? 1 : 0;
            return true;
        case JobData: {
            if (!Need(4))
                return false;
            // The cast undoes the sign extension: a length of FFFFFFFF counts as 4294967295 and is
            // then refused by Need unless that many bytes are there.
            const uint64_t n = static_cast<uint32_t>(Integer(4));
            if (!Need(n))
                return false;
            // Raw bytes kept in a string; they may contain zeros, so use its size and not a
            // terminator.
            e.Text.assign(reinterpret_cast<const char*>(In.data() + Pos), n);
            Pos += n;
            return true;
        }
        case JobList: {
            // The outermost entries have depth 0, so lists may nest eight deep; a ninth is refused
            // even when empty.
            if (depth >= MaxListDepth)
                return Fail("lists are nested too deeply at byte " + std::to_string(Pos));
            if (!Need(1))
                return false;
            const int count = In[Pos++];
            e.Items.resize(static_cast<size_t>(count));
            // Each item closes itself, so after the last one Pos already stands at the entry
            // following the list.
            for (TJobItem& item : e.Items)
                if (!Entries(item, depth + 1))
                    return false;
            return true;
        }
        }
        // Reached for an unknown type, with Error left empty so that Entries can word the message.
        return false;
    }

    // Returns false so that a caller can record the reason and give up in one statement.
    bool Fail(const std::string& message)
    {
        if (Error.empty())
            Error = message;
        return false;
    }

    const std::vector<uint8_t>& In;
    size_t Pos = 0;
    std::string Error;
};

} // namespace

// Entries from an earlier use are cleared first, and those read before a fault are cleared
// afterwards, so the caller gets a complete job or none. error is written on failure and left as
// it was on success.
int ParseEncoderJob(const std::vector<uint8_t>& bytes, TJobDocument& doc, std::string& error)
{
    doc.Entries.clear();
    TJobParser parser(bytes);
    if (!parser.Document(doc, error)) {
        doc.Entries.clear();
        return JobDamaged;
    }
    return JobRead;
}

int ReadEncoderJob(const std::string& path, TJobDocument& doc, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // A directory can be opened as a stream on Linux, hence the second test. Up to here doc is
    // untouched and keeps its earlier contents.
    if (!in || !std::filesystem::is_regular_file(path, ec)) {
        error = "cannot open the job file " + path;
        return JobUnreadable;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the job file " + path;
        return JobUnreadable;
    }
    return ParseEncoderJob(bytes, doc, error);
}

// Creates a new folder under TMPDIR, or under /tmp if that is unset or empty, and returns its
// path; an empty string means failure. mkdtemp makes it accessible to its owner alone.
std::string MakeJobFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/framewright-job-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy with a terminating
    // zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        return {};
    // A signal that ends the program takes the folder with it (once it is empty).
    RemoveOnSignal(buf.data());
    return std::string(buf.data());
}

// Places the job directly inside the folder. RemoveJob relies on this, because it takes the parent
// of the job path as the folder to remove.
std::string JobPathIn(const std::string& folder)
{
    return (std::filesystem::path(folder) / "Params.tpr").string();
}

// Deletes the job, then its folder. Errors are ignored, so calling it for a job that is already
// gone does no harm.
void RemoveJob(const std::string& jobPath)
{
    std::error_code ec;
    std::filesystem::remove(jobPath, ec);
    std::filesystem::remove(std::filesystem::path(jobPath).parent_path(), ec);   // only when empty
    // If other files, such as an output, still keep the folder alive, it stays registered for
    // removal on a signal.
    if (!std::filesystem::exists(std::filesystem::path(jobPath).parent_path(), ec))
        ForgetOnSignal(std::filesystem::path(jobPath).parent_path().string());
}

} // namespace fw
