#include "markers/SrtFile.h"

#include <cstdio>
#include <filesystem>

#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/ParseInteger.h"
#include "markers/TextFile.h"

namespace fw {

namespace {

bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// hh:mm:ss,mmm (or a full stop before the milliseconds) with minutes and seconds below 60.
bool IsSrtTime(const std::string& t)
{
    // The length is tested first, which makes the fixed positions used here and below valid.
    if (t.size() != 12 || t[2] != ':' || t[5] != ':' || (t[8] != ',' && t[8] != '.'))
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11})
        if (t[static_cast<size_t>(i)] < '0' || t[static_cast<size_t>(i)] > '9')
            return false;
    // All these places are known to be digits by now, so the tens digit alone decides:
    // 00:59:59,999 passes and 00:60:00,000 does not.
    return t[3] < '6' && t[6] < '6';
}

std::string LineError(const char* key, size_t line)
{
    return Msg("SubErr11") + "\n" + MsgFormat(key, std::to_string(line));
}

bool ReadsBackAs(const std::string& text, int64_t frame, double fps)
{
    return IsSrtTime(text) && TimeCodeToFrames(ParseTimeCode(text), fps) == frame;
}

// The SRT time of a frame: its time code's form, unless that does not read back as the frame (a
// frames part of 24 at 23.976 is 1008 ms; at 29.97 a frame half a frame past a whole second gets
// its frames part rounded down to the even neighbour); then the millisecond nearest the frame's
// own time that reads back as the frame.
std::string SrtTimeOf(int64_t frame, double fps)
{
    const std::string text = FormatSrtTime(FramesToTimeCode(frame, fps), fps);
    if (ReadsBackAs(text, frame, fps))
        return text;
    const int64_t exact = Round(static_cast<double>(frame) * 1000.0 / fps);
    for (int64_t d = 0; d < 1000; ++d) {
        for (const int64_t ms : {exact + d, exact - d}) {
            const std::string t = ms >= 0 ? FormatSrtTime(MillisecondsToTimeCode(ms), fps) : std::string();
            if (ReadsBackAs(t, frame, fps))
                return t;
        }
    }
    return text;
}

} // namespace

size_t Utf8Length(const std::string& text)
{
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
    // counts as one.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string DecodeSubtitleBytes(const std::string& bytes)
{
    return ReadTextBytes(bytes).Text;
}

bool ParseSrt(const std::vector<std::string>& lines, std::vector<TSrtEntry>& entries, std::string& error)
{
    // After a failure the entries read before the bad line are still in the list, so the return
    // value must be checked.
    entries.clear();
    size_t i = 0;
    const size_t n = lines.size();
    while (i < n) {
        if (TrimText(lines[i]).empty()) {
            ++i;
            continue;
        }
        TSrtEntry e;
        e.Line = static_cast<int>(i + 1);
        // Only the form of the number is tested; its value is not kept, so gaps, repeats and
        // disorder are accepted.
        if (!AllDigits(TrimText(lines[i]))) {
            error = LineError("SrtErr1", i + 1);
            return false;
        }
        ++i;
        // A file that ends right after a number gets an empty time line. It fails below like a
        // line without an arrow, because start and end stay empty.
        const std::string timeLine = i < n ? TrimText(lines[i]) : std::string();
        const size_t arrow = timeLine.find("-->");
        std::string start, end;
        if (arrow != std::string::npos) {
            start = TrimText(timeLine.substr(0, arrow));
            end = TrimText(timeLine.substr(arrow + 3));
            // Position hints may follow the end time.
            const size_t blank = end.find_first_of(" \t");
            if (blank != std::string::npos)
                end.resize(blank);
        }
        if (!IsSrtTime(start) || !IsSrtTime(end)) {
            error = LineError("SrtErr2", i + 1);
            return false;
        }
        e.Start = start;
        e.End = end;
        // A full stop is accepted on input, but entries hold the comma form only. IsSrtTime has
        // ensured that position 8 is the separator.
        e.Start[8] = e.End[8] = ',';
        ++i;
        std::string text;
        const size_t textLine = i + 1;
        while (i < n && !TrimText(lines[i]).empty()) {
            // A number line followed by a time line begins the next entry even without the
            // blank line; a time line in the text means the number before it is missing.
            const std::string t = TrimText(lines[i]);
            // Subtitle text made of digits alone remains text unless the next line holds an arrow.
            if (AllDigits(t) && i + 1 < n && TrimText(lines[i + 1]).find("-->") != std::string::npos)
                break;
            if (t.find("-->") != std::string::npos) {
                error = LineError("SrtErr1", i + 1);
                return false;
            }
            if (!text.empty())
                text += "\r\n";
            // The line is added untrimmed, so indentation within the subtitle survives.
            text += lines[i];
            ++i;
        }
        // The line breaks put between text lines count towards the limit, two characters each. An
        // entry with no text at all passes and is kept.
        if (Utf8Length(text) > static_cast<size_t>(TSubTitleTable::MaxTextLength)) {
            error = LineError("SrtErr3", textLine);
            return false;
        }
        e.Text = text;
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadSrtFile(const std::string& fileName, std::vector<TSrtEntry>& entries, std::string& error, std::string* note)
{
    const TTextReading reading = ReadTextBytes(ReadWholeFile(fileName));
    if (note)
        *note = TextReadingNote(reading, fileName);
    return ParseSrt(SplitLines(reading.Text), entries, error);
}

std::string SrtText(const std::vector<TSubTitleRow>& rows, int language, double fps)
{
    std::string out;
    int number = 0;
    for (const auto& r : rows) {
        const std::string& text = language == 2 ? r.TextLanguage2 : r.TextLanguage1;
        if (TrimText(text).empty())
            continue;
        out += std::to_string(++number) + "\r\n";
        out += SrtTimeOf(r.FrameStart, fps) + " --> " + SrtTimeOf(r.FrameEnd, fps) + "\r\n";
        out += text + "\r\n\r\n";
    }
    return out;
}

std::string DefaultSrtName(const std::string& videoName, int language)
{
    std::filesystem::path p(videoName);
    // Without an argument this removes the extension, so movie.vob leads to movie_SubLang_1.srt.
    p.replace_extension();
    return p.string() + (language == 2 ? "_SubLang_2.srt" : "_SubLang_1.srt");
}

// Swaps the language number at the end of the name, as in a_SubLang_1.srt and a_SubLang_2.srt. The
// match is case-sensitive, and a name with another ending gives an empty string.
std::string CompanionSrtName(const std::string& fileName)
{
    if (fileName.size() < 6)
        return {};
    const std::string tail = fileName.substr(fileName.size() - 6);
    if (tail == "_1.srt")
        return fileName.substr(0, fileName.size() - 6) + "_2.srt";
    if (tail == "_2.srt")
        return fileName.substr(0, fileName.size() - 6) + "_1.srt";
    return {};
}

std::string SrtDisplayTime(const std::string& srtTime, double streamFrameRate)
{
    // srtTime passed IsSrtTime: its milliseconds are three digits.
    const int64_t ms = ParseInteger(std::string_view(srtTime).substr(9, 3)).value_or(0);
    const int64_t perFrame = Round(1000.0 / (streamFrameRate < 1.0 ? 25.0 : streamFrameRate));
    char frames[16];
    std::snprintf(frames, sizeof frames, "%2.2d", static_cast<int>(ms / perFrame));
    return srtTime.substr(1, 8) + frames;
}

} // namespace fw
