// libFuzzer target (scripts/fuzz.sh): SRT subtitle files. The input's first byte shapes the video
// (as the chapter target does); the rest is an SRT file. Its text must read as valid UTF-8
// whatever the bytes; entries read must write back as SRT text that reads as the same entries; and
// a file the subtitle table takes must save as a file that a fresh table reads back to the same
// rows (those with a text: an entry without one is kept in the table but has nothing to write).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzRig.h"
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/TextEncoding.h"
#include "markers/SrtFile.h"
#include "markers/TextFile.h"

using fwfuzz::Check;

namespace {

bool SameEntries(const std::vector<fw::TSrtEntry>& a, const std::vector<fw::TSrtEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].Start != b[k].Start || a[k].End != b[k].End || a[k].Text != b[k].Text)
            return false;
    return true;
}

// The rows with a text in language 1: the others are left out of its file by design.
std::vector<fw::TSubTitleRow> WithText(const std::vector<fw::TSubTitleRow>& rows)
{
    std::vector<fw::TSubTitleRow> kept;
    for (const auto& r : rows)
        if (!fw::TrimText(r.TextLanguage1).empty())
            kept.push_back(r);
    return kept;
}

bool SameRows(const std::vector<fw::TSubTitleRow>& a, const std::vector<fw::TSubTitleRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].FrameStart != b[k].FrameStart || a[k].FrameEnd != b[k].FrameEnd ||
            a[k].TextLanguage1 != b[k].TextLanguage1)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        std::vector<fw::TSubTitleRow> rows(3);
        const char* texts[] = {"Ils sont arriv\xC3\xA9s \xC3\xA0 l'h\xC3\xB4tel", "Zwei\r\nZeilen f\xC3\xBCr dich",
                               ("\xE2\x80\x9C" "Quoted\xE2\x80\x9D \xE2\x82\xAC")};
        for (size_t k = 0; k < rows.size(); ++k) {
            rows[k].FrameStart = static_cast<int32_t>(100 + 200 * k);
            rows[k].FrameEnd = rows[k].FrameStart + 49;
            rows[k].TextLanguage1 = texts[k];
        }
        const std::string utf8 = fw::SrtText(rows, 1, 25.0);
        fwfuzz::WriteSeedBytes("utf8.srt", std::string(1, '\0') + utf8);
        fwfuzz::WriteSeedBytes("bom.srt", std::string(1, '\0') + "\xEF\xBB\xBF" + utf8);
        fwfuzz::WriteSeedBytes("cp1252.srt", std::string(1, '\0') + "1\r\n00:00:04,000 --> 00:00:05,960\r\n"
                                                                  "Ils sont arriv\xE9s \xE0 l'h\xF4tel\r\n\r\n");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t shape = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = fw::DecodeSubtitleBytes(bytes);
    Check(fw::IsValidUtf8(text), "a subtitle file reads as UTF-8");

    std::vector<fw::TSrtEntry> entries;
    std::string error;
    if (fw::ParseSrt(fw::SplitLines(text), entries, error)) {
        std::string again;
        for (size_t k = 0; k < entries.size(); ++k)
            again += std::to_string(k + 1) + "\r\n" + entries[k].Start + " --> " + entries[k].End + "\r\n" +
                     entries[k].Text + "\r\n\r\n";
        std::vector<fw::TSrtEntry> back;
        Check(fw::ParseSrt(fw::SplitLines(again), back, error), "entries written back read again");
        Check(SameEntries(entries, back), "entries written back read as the same entries");
    } else {
        Check(!error.empty(), "a refused file says why");
    }

    const std::string name = fwfuzz::PathOf("in.srt");
    fwfuzz::WriteBytes(name, data + 1, size - 1);
    fwfuzz::TMarkerFuzzRig rig(shape);
    const fw::TSubtitleImport r = rig.Subs.ImportSubtitleFile(name);
    Check(r.Ok != !r.Error.empty(), "an import either succeeds or says why");
    if (!r.Ok || rig.Subs.Rows().empty())
        return 0;
    for (const auto& row : rig.Subs.Rows())
        Check(fw::IsValidUtf8(row.TextLanguage1) && row.FrameStart < row.FrameEnd, "rows read are sound");
    const std::string saved = fwfuzz::PathOf("saved_SubLang_1.srt");
    std::remove(saved.c_str());
    if (!rig.Subs.SaveSubtitleFile(1, saved))
        return 0;
    fwfuzz::TMarkerFuzzRig back(shape);
    const fw::TSubtitleImport b = back.Subs.ImportSubtitleFile(saved);
    if (!b.Ok)
        std::fprintf(stderr, "%s\n---\n%s\n", b.Error.c_str(), fwfuzz::ReadBytes(saved).c_str());
    Check(b.Ok, "a saved subtitle file reads back");
    const std::vector<fw::TSubTitleRow> written = WithText(rig.Subs.Rows());
    if (!SameRows(written, back.Subs.Rows())) {
        for (const auto* rows : {&written, &back.Subs.Rows()}) {
            std::fprintf(stderr, "rows:\n");
            for (const auto& row : *rows)
                std::fprintf(stderr, "  %d %d \"%s\"\n", row.FrameStart, row.FrameEnd, row.TextLanguage1.c_str());
        }
        Check(false, "a saved subtitle file reads back as the same rows");
    }
    return 0;
}
