// libFuzzer target (scripts/fuzz.sh): subtitle side files of projects. A side file that is
// accepted must hold sound rows (in frame order, each ending after it begins) and write back as a
// file that reads as the same rows.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/ProjectFile.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        std::vector<fw::TSubTitleRow> rows(3);
        // The texts cover what the format must carry within a field: UTF-8 bytes, a tab, a CR LF
        // pair, a backslash and an empty second language. The last literal is split before "e"
        // because a hex escape would otherwise take that letter as another digit.
        const char* texts[][2] = {{"Bonjour \xC3\xA0 tous", "Hello\tall"}, {"deux\r\nlignes", ""},
                                  {"back\\slash", "Stra\xC3\x9F" "e"}};
        for (size_t k = 0; k < rows.size(); ++k) {
            // The rows get frames 100-149, 300-349 and 500-549, so the seed meets the order and
            // length checks made on accepted input.
            rows[k].FrameStart = static_cast<int32_t>(100 + 200 * k);
            rows[k].FrameEnd = rows[k].FrameStart + 49;
            rows[k].TimeCodeStart = "0:00:04,00";
            rows[k].TimeCodeEnd = "0:00:05,24";
            rows[k].TextLanguage1 = texts[k][0];
            rows[k].TextLanguage2 = texts[k][1];
        }
        fwfuzz::WriteSeedBytes("subtitles.bst", fw::FormatSubtitleSideFile(rows));
        // Seeding ends the process here, before libFuzzer starts calling the target.
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size is passed explicitly because the input has no terminating zero and may hold zero
    // bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<fw::TSubTitleRow> rows;
    std::string error;
    // Refusing malformed input is a normal result; only a refusal without a message fails.
    if (!fw::ParseSubtitleSideFile(text, rows, error)) {
        Check(!error.empty(), "a refused side file says why");
        return 0;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        Check(rows[k].FrameStart < rows[k].FrameEnd, "a subtitle ends after it begins");
        // Equal start frames pass, and the first row has no predecessor to compare.
        Check(k == 0 || rows[k - 1].FrameStart <= rows[k].FrameStart, "subtitles in frame order");
    }
    const std::string written = fw::FormatSubtitleSideFile(rows);
    std::vector<fw::TSubTitleRow> again;
    Check(fw::ParseSubtitleSideFile(written, again, error), "a written side file reads again");
    // The counts are compared first, since the loop below indexes again by the size of rows.
    Check(again.size() == rows.size(), "a written side file holds every subtitle");
    for (size_t k = 0; k < rows.size(); ++k)
        Check(again[k].FrameStart == rows[k].FrameStart && again[k].FrameEnd == rows[k].FrameEnd &&
                  again[k].TimeCodeStart == rows[k].TimeCodeStart && again[k].TimeCodeEnd == rows[k].TimeCodeEnd &&
                  again[k].TextLanguage1 == rows[k].TextLanguage1 && again[k].TextLanguage2 == rows[k].TextLanguage2,
              "a written side file reads as the same subtitles");
    return 0;
}
