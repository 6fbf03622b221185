/*
 * Chooses files to open by extension and, where the extension is ambiguous, by the content test of
 * the stream readers. The companion search builds candidate names from the video's name, while the
 * drop search sorts given names into video, audio or program stream. Both treat a file whose test
 * throws as not being of that kind.
 */
#include "app/OpenRules.h"

#include <cctype>
#include <filesystem>

#include "edit/DemuxRun.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Contains(const std::string& upperName, const char* what)
{
    return upperName.find(what) != std::string::npos;
}

// The file tests read the first bytes; an unreadable file is neither kind.
bool IsVideoFile(const std::string& name)
{
    try {
        return IsVideoElementaryFile(name);
    } catch (...) {
        return false;
    }
}

bool IsProgramStream(const std::string& name)
{
    try {
        return IsProgramStreamFile(name);
    } catch (...) {
        return false;
    }
}

} // namespace

std::string FindCompanionAudio(const std::string& videoName)
{
    for (const char* ext : {".mpa", ".ac3", ".wav", ".m2a", ".mp2"}) {
        const std::string candidate = fs::path(videoName).replace_extension(ext).string();
        std::error_code ec;
        // The error code overload keeps an inaccessible path from throwing; it counts as absent.
        if (!fs::is_regular_file(candidate, ec))
            continue;
        if (std::string(ext) == ".mp2" && IsProgramStream(candidate))
            continue;
        return candidate;
    }
    return {};
}

TDroppedFiles ClassifyDroppedFiles(const std::vector<std::string>& names)
{
    TDroppedFiles found;
    for (const std::string& name : names) {
        if (!found.Video.empty() && !found.Audio.empty())
            break;
        if (name.find('/') == std::string::npos)
            continue;
        const std::string up = Upper(name);
        // Once a video is found, further .MPG names are not tested, so a program stream after it
        // is not taken.
        if (found.Video.empty() && Contains(up, ".MPG")) {
            if (IsVideoFile(name)) {
                found.Video = name;
                continue;
            }
            if (IsProgramStream(name)) {
                // A program stream replaces everything found before it, including an audio file
                // dropped earlier.
                found = TDroppedFiles{};
                found.ProgramStream = name;
                break;
            }
        }
        if (found.Video.empty() && (Contains(up, ".M2V") || Contains(up, ".MPV"))) {
            found.Video = name;
            continue;
        }
        // Reached also by an .MPG name that failed both tests, as another extension may occur
        // elsewhere in its name.
        if (found.Audio.empty() &&
            (Contains(up, ".MPA") || Contains(up, ".M2A") || Contains(up, ".AC3") || Contains(up, ".WAV") ||
             (Contains(up, ".MP2") && !IsProgramStream(name)))) {
            found.Audio = name;
        }
    }
    return found;
}

} // namespace fw
