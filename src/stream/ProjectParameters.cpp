/*
 * Turns the parsed video and audio headers of a project into a fixed table of display texts, and
 * checks the video against a set of expected values. ShowProjectParameters fills the table in up
 * to three independent blocks (sequence, first picture, audio), so a block whose source is absent
 * leaves its rows as they were constructed. Along the way it reports through two in-out arguments,
 * the warning flags and the longest allowed GOP. ProjectParameterLabels supplies row names under
 * the same indexes, and ProjectParametersLog joins both tables into one text, so a row number must
 * mean the same in all of them.
 */
#include "stream/ProjectParameters.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw {

namespace {

std::string BaseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A number rounded to three decimals in its shortest decimal form: 8000, 9800.4, 0.125.
std::string ShortDecimal(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::round(v * 1000.0) / 1000.0);
    std::string s = buf;
    // The three fixed decimals guarantee a point that stops this loop, so zeros of the whole part
    // survive: "8000.000" becomes "8000." here and "8000" below.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string YesNo(bool v)
{
    return v ? Msg("YN1") : Msg("YN2");
}

bool IsPal(uint8_t code) { return code == 3; }
bool IsNtsc(uint8_t code) { return code == 4 || code == 5; }

// The profile is in bits 4 to 6 and the level in the low four bits; the top bit is masked off, so
// 0x85 gives profile 0 and "?". The two functions share some texts: 0x48 yields PL4 for both
// profile and level.
std::string ProfileText(uint8_t profileAndLevel)
{
    switch ((profileAndLevel >> 4) & 7) {
    case 1: return Msg("PL1");
    case 2: return Msg("PL2");
    case 3: return Msg("PL3");
    case 4: return Msg("PL4");
    case 5: return Msg("PL5");
    default: return "?";
    }
}

std::string LevelText(uint8_t profileAndLevel)
{
    switch (profileAndLevel & 15) {
    case 4: return Msg("PL1");
    case 6: return Msg("PL1") + " 1440";
    case 8: return Msg("PL4");
    case 10: return Msg("PL6");
    default: return "?";
    }
}

void FillAudioRows(const TProjectParameterSource& src, TProjectParameterRows& v)
{
    const TAudioHeader& a = src.AudioHeader;
    v[18] = BaseName(src.AudioName);
    switch (a.StreamType) {
    case AudioPcm:
        v[19] = "LPCM";
        v[20] = std::to_string(a.BitRate) + " Kbits/Sec";
        // For PCM, Mode 1 and 2 select the texts that MPEG audio uses for modes 3 and 0, so the
        // two numberings must not be merged.
        v[22] = a.Mode == 1 ? Msg("GEN13") : a.Mode == 2 ? Msg("GEN10") : "?";
        break;
    case AudioMpeg: {
        const char* version = a.Version == 0 ? "2.5" : a.Version == 2 ? "2" : a.Version == 3 ? "1" : "?";
        const char* layer = a.Layer == 1 ? "3" : a.Layer == 2 ? "2" : a.Layer == 3 ? "1" : "?";
        v[19] = std::string("MPEG") + version + " " + Msg("GEN9") + " " + layer;
        v[20] = std::to_string(a.BitRate) + " Kbits/Sec.";
        static const char* const modes[4] = {"GEN10", "GEN11", "GEN12", "GEN13"};
        v[22] = Msg(modes[a.Mode & 3]);
        break;
    }
    case AudioAc3: {
        static const char* const layouts[8] = {"GEN23", "GEN24", "GEN25", "GEN26", "GEN27", "GEN28", "GEN29", "GEN30"};
        static const char* const services[8] = {"GEN14", "GEN15", "GEN16", "GEN17", "GEN18", "GEN19", "GEN20", "GEN21"};
        v[19] = "Dolby Digital (AC3): " + Msg(layouts[a.ModeExtension & 7]);
        v[20] = std::to_string(a.BitRate) + " Kbits/Sec.";
        v[22] = Msg(services[a.Mode & 7]);
        break;
    }
    default:
        break;
    }
    v[21] = std::to_string(a.SampleRate) + " Hz.";
    // Shows the position of the last millisecond, not the length: a duration of 60000 is formatted
    // from 59999, while the next row gives 60000 itself.
    v[23] = FormatTimeCode(MillisecondsToTimeCode(static_cast<int64_t>(src.AudioDuration) - 1), 0.0);
    v[24] = std::to_string(src.AudioDuration);
}

} // namespace

// GOP length, field order and picture size have limits only for frame rate codes 3, 4 and 5; any
// other code gets the FrameRate bit and skips those checks. A firstGopLength of 0, as when there
// is no frame list, counts as a short GOP.
TWarningFlags VideoComplianceBits(const TSequenceHeader& seq, const TFrameHeader& pic, int firstGopLength)
{
    TWarningFlags bits = TWarningFlags::None;
    // Codes 2 (4:3) and 3 (16:9) pass, but a picture 352 wide passes only with 4:3.
    if ((seq.AspectRatio != 2 && seq.AspectRatio != 3) || (seq.HorizontalSize == 352 && seq.AspectRatio != 2))
        bits |= TWarningFlags::AspectRatio;
    const uint8_t code = seq.FrameRateCode;
    if (code != 3 && code != 4 && code != 5)
        bits |= TWarningFlags::FrameRate;
    if (seq.VbvBufferSize != 112)
        bits |= TWarningFlags::VbvBufferSize;
    if (seq.ProgressiveSequence)
        bits |= TWarningFlags::Progressive;
    if (IsPal(code) || IsNtsc(code)) {
        const bool pal = IsPal(code);
        if (firstGopLength < (pal ? 11 : 13))
            bits |= TWarningFlags::ShortGop;
        if (firstGopLength > (pal ? 15 : 18))
            bits |= TWarningFlags::LongGop;
        // The expected order differs by system: code 3 is flagged when the top field is not first,
        // codes 4 and 5 when it is.
        if (pal ? !pic.TopFieldFirst : pic.TopFieldFirst)
            bits |= TWarningFlags::FieldOrder;
        const int lines = pal ? 576 : 480;
        const int w = seq.HorizontalSize, h = seq.VerticalSize;
        // Only width 352 may have half the lines: 352x288 passes with code 3, 720x288 does not.
        const bool sizeOk = (w == 352 && (h == lines / 2 || h == lines)) || ((w == 704 || w == 720) && h == lines);
        if (!sizeOk)
            bits |= TWarningFlags::PictureSize;
    }
    return bits;
}

bool IsVariableBitRate(uint32_t bitRate)
{
    // The rate is coded in 18 bits in units of 400 bit/s, and all ones marks a variable rate;
    // scaled to bit/s that is 104857200.
    return bitRate == 0x3FFFFu * 400u;
}

std::string FormatVideoBitRate(uint32_t bitRate)
{
    if (IsVariableBitRate(bitRate))
        return Msg("PL9");
    return ShortDecimal(bitRate / 1000.0) + " Kb/Sec";
}

// warningFlags is only added to, so bits from an earlier call stay unless the caller clears them.
// MaxGopLength likewise keeps its old value for frame rate codes other than 3, 4 and 5.
TProjectParameters ShowProjectParameters(const TProjectParameterSource& src, TFrameRateState& rates,
                                         TWarningFlags& warningFlags)
{
    TProjectParameters p;
    TProjectParameterRows& v = p.Values;
    const TSequenceHeader& seq = src.SequenceHeader;
    // Code 0 is not a valid frame rate and stands for no sequence header; the video name then
    // stays empty too, which ProjectParametersLog relies on.
    if (seq.FrameRateCode != 0) {
        v[0] = BaseName(src.VideoName);
        v[1] = std::to_string(seq.HorizontalSize) + "x" + std::to_string(seq.VerticalSize);
        static const char* const ratios[5] = {"?", "1:1", "4:3", "16:9", "2.21:1"};
        if (seq.AspectRatio >= 1 && seq.AspectRatio <= 4) {
            v[2] = ratios[seq.AspectRatio];
            const std::string note = Msg("AR" + std::to_string(seq.AspectRatio));
            if (!note.empty())
                v[2] += " - " + note;
        } else {
            v[2] = "?";
        }
        static const char* const rates8[9] = {"?", "23.976", "24", "25", "29.97", "30", "50", "59.97", "60"};
        v[3] = seq.FrameRateCode <= 8 ? rates8[seq.FrameRateCode] : "?";
        v[4] = FormatVideoBitRate(seq.BitRate);
        v[5] = FormatTimeCode(FramesToTimeCode(src.FrameCount - 1, rates.FrameRate), rates.FrameRate);
        v[6] = std::to_string(src.FrameCount) + " (0 ... " + std::to_string(src.FrameCount - 1) + ")";
        v[7] = std::to_string(seq.VbvBufferSize * 2) + " KB";
        v[8] = ProfileText(seq.ProfileAndLevel) + " / " + LevelText(seq.ProfileAndLevel);
        v[9] = seq.ProgressiveSequence ? Msg("PL7") : Msg("PL8");
        static const char* const chroma[4] = {"?", "4:2:0", "4:2:2", "4:4:4"};
        v[10] = seq.ChromaFormat >= 1 && seq.ChromaFormat <= 3 ? chroma[seq.ChromaFormat] : "?";
        v[11] = YesNo(seq.LowDelay);
        const std::string gop = src.FrameList ? GopStructure(*src.FrameList) : std::string();
        // The length of the structure text is taken as the number of pictures, and must be set
        // before the compliance check below uses it.
        p.FirstGopLength = static_cast<int>(gop.size());
        v[12] = std::to_string(p.FirstGopLength) + ": " + gop + " (" + std::to_string(src.GopCount) + " GOPs)";

        warningFlags |= VideoComplianceBits(seq, src.FrameHeader, p.FirstGopLength);
        if (IsPal(seq.FrameRateCode))
            rates.MaxGopLength = 15;
        else if (IsNtsc(seq.FrameRateCode))
            rates.MaxGopLength = 18;
    }
    if (src.FrameIndexTable && !src.FrameIndexTable->Empty()) {
        static const char* const types[5] = {"?", "I", "P", "B", "D"};
        const uint8_t t = FrameTypeCode(src.FrameIndexTable->Rows.front().FrameType);
        v[13] = t >= 1 && t <= 4 ? types[t] : "?";
        const TFrameHeader& pic = src.FrameHeader;
        // The field holds 0 to 3 for a precision of 8 to 11 bits.
        v[14] = std::to_string(pic.IntraDcPrecision + 8);
        switch (pic.PictureStructure) {
        case 1: v[15] = Msg("GEN6"); break;
        case 2: v[15] = Msg("GEN7"); break;
        case 3: v[15] = Msg("GEN8"); break;
        default: break;
        }
        v[16] = YesNo(pic.TopFieldFirst);
    }
    if (src.AudioHeader.StreamType != AudioUnknown)
        FillAudioRows(src, v);
    return p;
}

TProjectParameterRows ProjectParameterLabels()
{
    TProjectParameterRows labels;
    labels[0] = "Video";
    labels[1] = "     Size";
    const auto texts = CurrentLanguageTexts();
    if (!texts)
        return labels;
    const TIniFile& ini = *texts;
    const std::string section = "Language.ProjectParametersGrid.Strings";
    // Each label present so far is passed as the default, so the two built-in names serve as
    // fallback for their rows.
    for (int i = 0; i < ProjectParameterRows; ++i)
        labels[static_cast<size_t>(i)] =
            ini.ReadString(section, "Item" + std::to_string(i), labels[static_cast<size_t>(i)]);
    return labels;
}

std::string ProjectParametersLog(const TProjectParameterRows& labels, const TProjectParameterRows& values)
{
    // An empty video name suppresses the whole log, even when audio rows are filled. Otherwise
    // rows without a value are still written, as a label followed by an equals sign.
    if (values[0].empty())
        return "";
    std::string log = labels[0] + " = " + values[0];
    for (size_t i = 1; i < values.size(); ++i)
        log += "\r\t\t" + labels[i] + " = " + values[i];
    return log;
}

} // namespace fw
