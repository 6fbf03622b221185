/*
 * Turns a recovery copy into one text and back. Formatting puts three heading lines first: a fixed
 * mark, the time and the number of project lines. That number lets parsing cut the text into
 * project lines and subtitle part, each handed to its own parser. Writing and reading a file only
 * wrap these two.
 */
#include "app/RecoveryCopy.h"

#include <filesystem>

#include "core/ParseInteger.h"
#include "markers/TextFile.h"

namespace fw {

namespace {

constexpr const char* Heading = "Framewright recovery copy 1";

} // namespace

std::string RecoveryFileName(const std::string& settingsFolder)
{
    return (std::filesystem::path(settingsFolder) / "framewright.recovery").string();
}

std::string FormatRecoveryCopy(const TRecoveryCopy& copy)
{
    // A copy, because the side file's name is cleared: the rows themselves follow in the text.
    TProjectLines project = copy.Project;
    project.SubtitleFile.clear();
    const std::vector<std::string> lines = FormatProjectLines(project);
    std::vector<std::string> head = {Heading, std::to_string(static_cast<long long>(copy.SavedAt)),
                                     std::to_string(lines.size())};
    head.insert(head.end(), lines.begin(), lines.end());
    return JoinLinesCrLf(head) + FormatSubtitleSideFile(copy.Subtitles);
}

bool ParseRecoveryCopy(const std::string& text, TRecoveryCopy& copy, std::string& error)
{
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() < 3 || lines[0] != Heading) {
        error = "it is no recovery copy";
        return false;
    }
    const std::optional<int64_t> saved = ParseInteger(lines[1]);
    const std::optional<int64_t> count = ParseInteger(lines[2]);
    // The count must fit what follows the three heading lines: of 10 lines at most 7 can be
    // project lines. The size test above keeps the subtraction from wrapping.
    if (!saved || !count || *count < 0 || static_cast<size_t>(*count) > lines.size() - 3) {
        error = "its heading is damaged";
        return false;
    }
    const auto first = lines.begin() + 3, last = first + static_cast<std::ptrdiff_t>(*count);
    if (!ParseProjectLines(std::vector<std::string>(first, last), copy.Project, error))
        return false;
    std::vector<std::string> side(last, lines.end());
    if (!ParseSubtitleSideFile(JoinLinesCrLf(side), copy.Subtitles, error))
        return false;
    // Set last; after a failure copy may already hold a new Project, so callers must go by the
    // result.
    copy.SavedAt = static_cast<std::time_t>(*saved);
    return true;
}

void WriteRecoveryCopy(const std::string& fileName, const TRecoveryCopy& copy)
{
    WriteWholeFile(fileName, FormatRecoveryCopy(copy));
}

bool ReadRecoveryCopy(const std::string& fileName, TRecoveryCopy& copy, std::string& error)
{
    // A file that cannot be read ends as false with a reason, like a damaged one.
    try {
        return ParseRecoveryCopy(ReadWholeFile(fileName), copy, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string RecoveryTimeText(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace fw
