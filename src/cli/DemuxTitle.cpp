#include "cli/DemuxTitle.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "demux/DeMux.h"
#include "dvdplayer/DvdTitleSource.h"

namespace fw::cli {
namespace {

namespace fs = std::filesystem;

std::string Clock(int64_t ms)
{
    char buf[32];
    const int64_t s = ms / 1000;
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

// The folder that holds VIDEO_TS.IFO.
fs::path VideoTsFolder(const std::string& path)
{
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_regular_file(p, ec))
        return p.parent_path();
    if (fs::exists(p / "VIDEO_TS" / "VIDEO_TS.IFO", ec))
        return p / "VIDEO_TS";
    return p;
}

bool LooksLikeDvd(const std::string& path)
{
    std::error_code ec;
    return fs::exists(VideoTsFolder(path) / "VIDEO_TS.IFO", ec);
}

int64_t ReadTitle(void* context, uint8_t* buffer, int64_t position, int64_t count)
{
    return static_cast<dvd::TDvdTitleReader*>(context)->Read(buffer, position, count);
}

std::string Kinds(int32_t streamId, int32_t subStream)
{
    if (streamId != 0xBD)
        return "MPEG audio";
    if (subStream < 0x88)
        return "AC-3";
    if (subStream < 0xA0)
        return "DTS";
    return "LPCM";
}

} // namespace

bool ListDvdTitles(const std::string& path, int& status)
{
    if (!LooksLikeDvd(path))
        return false;
    dvd::TDvdVolume volume;
    if (volume.Open(path) != dvd::DvdOpened) {
        status = Fail(path + ": " + volume.Error());
        return true;
    }
    const auto titles = dvd::DvdTitleOutlines(volume);
    std::cout << path << '\n';
    for (const auto& t : titles) {
        std::cout << "  title " << t.Title << "  " << Clock(t.DurationMs) << "  " << t.ChapterFrames.size()
                  << " chapters  audio";
        if (t.AudioLanguages.empty())
            std::cout << " none";
        for (size_t i = 0; i < t.AudioLanguages.size(); ++i)
            std::cout << ' ' << i + 1 << (t.AudioLanguages[i].empty() ? "" : ":" + t.AudioLanguages[i]);
        std::cout << "  sub-pictures " << t.SubpictureLanguages.size() << '\n';
    }
    status = titles.empty() ? Fail(path + ": no title could be read") : 0;
    return true;
}

int DemuxDvdTitle(const std::string& path, int title, const std::string& baseArg, const std::vector<int32_t>& audio,
                  bool subpictures, bool overwrite, bool json)
{
    dvd::TDvdVolume volume;
    if (volume.Open(path) != dvd::DvdOpened)
        return Fail(path + ": " + volume.Error());
    const auto titles = dvd::DvdTitleOutlines(volume);
    const dvd::TDvdTitleOutline* chosen = nullptr;
    for (const auto& t : titles)
        chosen = t.Title == title ? &t : chosen;
    if (!chosen)
        return Fail(path + " has no title " + std::to_string(title) + " (it has " + std::to_string(titles.size()) + ")");

    std::string base = baseArg;
    if (base.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "title%02d", title);
        base = (VideoTsFolder(path).parent_path() / name).string();
    }
    DeMuxPsOptions options = {};
    options.Flags = overwrite ? 0 : DEMUX_NO_REPLACE;
    if (audio.size() == 1 && audio[0] == DEMUX_ALL_AUDIO)
        options.AudioCount = DEMUX_ALL_AUDIO;
    else if (audio.size() > 16)
        return Fail("at most 16 audio streams can be chosen");
    else
        options.AudioCount = static_cast<int32_t>(audio.size());
    for (size_t i = 0; i < audio.size() && options.AudioCount > 0; ++i)
        options.Audio[i] = audio[i];
    for (size_t i = 0; i < chosen->AudioLanguages.size() && i < 32; ++i)
        std::snprintf(options.Languages[i], sizeof options.Languages[i], "%s", chosen->AudioLanguages[i].c_str());

    if (subpictures) {
        options.Subpictures = 1;
        options.HavePalette = 1;
        for (int i = 0; i < 16; ++i)
            options.Palette[i] = chosen->Palette[size_t(i)];
        for (size_t i = 0; i < chosen->SubpictureLanguages.size() && i < 32; ++i)
            std::snprintf(options.SubpictureLanguages[i], sizeof options.SubpictureLanguages[i], "%s",
                          chosen->SubpictureLanguages[i].c_str());
    }
    dvd::TDvdTitleReader reader(volume, *chosen);
    DeMuxPsInfo info;
    const int32_t r = DeMultiplexStreamsFrom(&ReadTitle, &reader, reader.Size(), base.c_str(), &options, &info,
                                             nullptr, nullptr, nullptr);
    std::vector<std::string> audioFiles;
    if (r > 0) {
        if (options.AudioCount == 0) {
            if (r & DEMUX_AC3_AUDIO)
                audioFiles.push_back(base + ".ac3");
            if (r & DEMUX_MPEG_AUDIO)
                audioFiles.push_back(base + ".mpa");
            if (r & DEMUX_LPCM_AUDIO)
                audioFiles.push_back(base + ".wav");
        }
        for (int k = 0; k < info.TrackCount; ++k) {
            if (info.Tracks[k].Output[0])
                audioFiles.push_back(base + info.Tracks[k].Output);
        }
    }
    const std::string video = r > 0 ? base + ((r & DEMUX_MPEG1_VIDEO) ? ".m1v" : ".m2v") : "";
    if (json) {
        TJsonWriter j;
        j.BeginObject()
            .Value("title", title)
            .Value("result", r)
            .Value("video", video)
            .Value("durationMs", static_cast<int64_t>(chosen->DurationMs));
        j.BeginArray("audioFiles");
        for (const auto& f : audioFiles)
            j.Value(nullptr, f);
        j.EndArray().BeginArray("chapterFrames");
        for (int64_t f : chosen->ChapterFrames)
            j.Value(nullptr, f);
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    }
    if (r <= 0)
        return Fail("Title " + std::to_string(title) + " of " + path + " could not be demultiplexed (result " +
                    std::to_string(r) + (r == DEMUX_OUTPUT_EXISTS ? ": an output exists; use -y to replace it" : "") +
                    (r == DEMUX_INPUT_ERROR ? ": a VOB file is missing or cannot be read" : "") + ")");
    if (!json) {
        std::cout << "Title " << title << " (" << Clock(chosen->DurationMs) << ", " << chosen->ChapterFrames.size()
                  << " chapters): video " << video << '\n';
        for (int k = 0; k < info.TrackCount; ++k) {
            if (info.Tracks[k].Output[0])
                std::cout << "  audio " << info.Tracks[k].Track << " (" << Kinds(info.Tracks[k].StreamId, info.Tracks[k].SubStreamId)
                          << "): " << base << info.Tracks[k].Output << '\n';
        }
        if (options.AudioCount == 0 && !audioFiles.empty())
            std::cout << "  audio: " << audioFiles.front() << '\n';
        std::cout << "  chapters (frames):";
        for (int64_t f : chosen->ChapterFrames)
            std::cout << ' ' << f;
        std::cout << '\n';
        for (int k = 0; k < info.SubpictureCount; ++k) {
            if (info.Subpictures[k].Output[0])
                std::cout << "  sub-pictures " << (info.Subpictures[k].SubStreamId - 0x1F) << ": " << base
                          << info.Subpictures[k].Output << ".idx (" << info.Subpictures[k].Units << " units)\n";
        }
    }
    return 0;
}

} // namespace fw::cli
