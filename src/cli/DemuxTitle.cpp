/*
 * Lists the titles of a DVD and splits one title into a video file and audio files, with
 * sub-pictures on request. The title is chosen from the IFO outlines, or its VOB files are
 * gathered by name where a first VOB has no IFO beside it. Either way TTitleSource presents the
 * bytes as one continuous range, and the demultiplexer pulls them by position through ReadTitle.
 * The volume, the chosen outline and the reader must therefore stay alive until the demultiplexer
 * returns.
 */
#include "cli/DemuxTitle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "demux/DeMux.h"
#include "demux/PsReader.h"
#include "dvdplayer/DvdTitleSource.h"

namespace fw::cli {
namespace {

namespace fs = std::filesystem;

// The folder that holds VIDEO_TS.IFO.
fs::path VideoTsFolder(const std::string& path)
{
    // A regular file of whatever name yields its parent folder, so VIDEO_TS.IFO and a VOB beside
    // it lead to the same place. A disc folder yields its VIDEO_TS subfolder, and anything else is
    // returned unchanged, even if it does not exist.
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_regular_file(p, ec))
        return p.parent_path();
    if (fs::exists(p / "VIDEO_TS" / "VIDEO_TS.IFO", ec))
        return p / "VIDEO_TS";
    return p;
}

// Only the presence of VIDEO_TS.IFO counts, not its content. A VOB file lying beside it is
// therefore accepted as a DVD path too.
bool LooksLikeDvd(const std::string& path)
{
    std::error_code ec;
    return fs::exists(VideoTsFolder(path) / "VIDEO_TS.IFO", ec);
}

// The source of a title's bytes: its cells through the volume, or its VOB files one after the
// other where there are no IFO files.
struct TTitleSource {
    // Borrowed, not owned. When it is set, Files is ignored both for the size and for reading.
    dvd::TDvdTitleReader* Cells = nullptr;
    // The sizes are taken once, when the list is built, and map title positions to files. A file
    // that shrinks later makes the read fail instead of shifting the data behind it.
    std::vector<std::pair<std::string, int64_t>> Files; // name, size
    int Fd = -1;
    // Index in Files of the file that Fd belongs to; SIZE_MAX means none has been opened yet.
    size_t Open = SIZE_MAX;
    // A copy of this struct would share the descriptor and close it a second time, so it is handed
    // around by pointer.
    ~TTitleSource()
    {
        if (Fd >= 0)
            close(Fd);
    }
    int64_t Size() const
    {
        if (Cells)
            return Cells->Size();
        int64_t n = 0;
        for (const auto& f : Files)
            n += f.second;
        return n;
    }
    // Reads across file borders. With files of 100 and 50 bytes, position 90 and count 30 take 10
    // bytes at offset 90 of the first and 20 at offset 0 of the second. Past the last file the
    // count returned is smaller, down to 0; a failure returns -1 even if some bytes were already
    // copied.
    int64_t ReadFiles(uint8_t* buffer, int64_t position, int64_t count)
    {
        int64_t done = 0;
        int64_t start = 0;
        // start is advanced in the loop header, so the continue for a skipped file still moves it
        // on by that file's size.
        for (size_t i = 0; i < Files.size() && done < count; start += Files[i].second, ++i) {
            const int64_t end = start + Files[i].second;
            if (position + done >= end)
                continue;
            // The descriptor is kept between calls, so reading on in the same file does not open
            // it again.
            if (Open != i) {
                if (Fd >= 0)
                    close(Fd);
                Fd = open(Files[i].first.c_str(), O_RDONLY | O_CLOEXEC);
                // Set before the result is checked, so a failed open is remembered. A later read
                // in that file then calls pread on -1 and fails again.
                Open = i;
                if (Fd < 0)
                    return -1;
            }
            while (done < count && position + done < end) {
                // pread may deliver less than asked, hence the loop. The request is cut at the end
                // of this file, and the offset is counted from the file's own start.
                const ssize_t r = pread(Fd, buffer + done, static_cast<size_t>(std::min(count - done, end - position - done)),
                                        static_cast<off_t>(position + done - start));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    return -1; // the file is shorter than it was
                done += r;
            }
        }
        return done;
    }
};

int64_t ReadTitle(void* context, uint8_t* buffer, int64_t position, int64_t count)
{
    // context must be the TTitleSource given to DeMultiplexStreamsFrom together with this
    // function.
    auto* source = static_cast<TTitleSource*>(context);
    return source->Cells ? source->Cells->Read(buffer, position, count) : source->ReadFiles(buffer, position, count);
}

// VTS_nn_1.VOB (any case): nn, else 0.
int FirstVobOfTitleSet(const std::string& path)
{
    // "vts_03_1.vob" gives 3 and "VTS_03_2.VOB" gives 0. Since 0 stands for no match, a name
    // numbered 00 counts as no title set.
    const std::string name = fs::path(path).filename().string();
    // The exact length makes the fixed positions below valid; compare would throw for an offset
    // beyond the end of a shorter name.
    if (name.size() != 12)
        return 0;
    std::string u;
    for (char c : name)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u.compare(0, 4, "VTS_") != 0 || u.compare(6, 6, "_1.VOB") != 0 || !std::isdigit(static_cast<unsigned char>(u[4])) ||
        !std::isdigit(static_cast<unsigned char>(u[5])))
        return 0;
    return (u[4] - '0') * 10 + (u[5] - '0');
}

std::string Kinds(int32_t streamId, int32_t subStream)
{
    // The sub-stream number means something only within private stream 1, so it is not looked at
    // for other streams. There, whatever is neither AC-3 nor DTS is called LPCM.
    if (streamId != int32_t(demux::TStreamId::Private1))
        return "MPEG audio";
    switch (demux::KindOf(static_cast<uint8_t>(subStream))) {
    case demux::TSubStreamKind::Ac3: return "AC-3";
    case demux::TSubStreamKind::Dts: return "DTS";
    default: return "LPCM";
    }
}

} // namespace

// The return value says whether the path was taken as a DVD, not whether listing worked. A DVD
// that cannot be opened returns true with a failing status, while false leaves status untouched.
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
        std::cout << "  title " << t.Title << "  " << t.DurationText() << "  " << t.ChapterFrames.size()
                  << " chapters  audio";
        if (t.AudioLanguages.empty())
            std::cout << " none";
        // Tracks are numbered from 1, with the language added where it is known: " 1:en 2" is an
        // English track followed by one without a language.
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
    // A title set's first VOB: its N-th title through the IFO files beside it, or without them
    // the title set's VOB files in the order of their numbers.
    const int titleSet = FirstVobOfTitleSet(path);
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // Only a first VOB with no VIDEO_TS.IFO beside it takes the plain file route. Every other path
    // must open as a volume.
    const bool withIfo = !titleSet || fs::exists(folder / "VIDEO_TS.IFO", ec);
    dvd::TDvdVolume volume;
    std::vector<dvd::TDvdTitleOutline> titles;
    // Points into titles or at plain, so neither may be changed or go out of scope while it is in
    // use.
    const dvd::TDvdTitleOutline* chosen = nullptr;
    TTitleSource source;
    dvd::TDvdTitleOutline plain;
    if (withIfo) {
        if (volume.Open(titleSet ? folder.string() : path) != dvd::DvdOpened)
            return Fail(path + ": " + volume.Error());
        titles = dvd::DvdTitleOutlines(volume);
        for (const auto& t : titles) {
            // With a VOB path the number counts titles within that title set; with a DVD path it
            // counts titles of the whole disc.
            if (titleSet ? t.TitleSet == titleSet && t.VtsTitle == title : t.Title == title)
                chosen = &t;
        }
        if (!chosen)
            return Fail(path + " has no title " + std::to_string(title) + " (it has " + std::to_string(titles.size()) +
                        ")");
    } else {
        if (title != 1)
            return Fail(path + ": without IFO files its VOB files are title 1");
        std::string name = fs::path(path).filename().string();
        // Index 7 is the digit after "VTS_nn_", and changing it alone keeps the letter case of the
        // name given. The first gap ends the list: with parts 1, 2 and 4 present, only 1 and 2 are
        // read.
        for (int part = 1; part <= 9; ++part) {
            name[7] = static_cast<char>('0' + part);
            const fs::path vob = folder / name;
            if (!fs::is_regular_file(vob, ec))
                break;
            source.Files.emplace_back(vob.string(), static_cast<int64_t>(fs::file_size(vob, ec)));
        }
        plain.Title = 1;
        chosen = &plain;
    }

    std::string base = baseArg;
    if (base.empty()) {
        char name[32];
        if (titleSet)
            std::snprintf(name, sizeof name, "VTS_%02d_t%d", titleSet, title);
        else
            std::snprintf(name, sizeof name, "title%02d", title);
        // For /d/VIDEO_TS and title 3 the base is /d/title03. The suffixes of the output files are
        // added to it later.
        base = (VideoTsFolder(path).parent_path() / name).string();
    }
    DeMuxPsOptions options = {};
    options.Flags = overwrite ? 0 : DEMUX_NO_REPLACE;
    // "All" is passed in the count itself and the list stays unused. An empty choice gives count
    // 0, which leaves the track to the demultiplexer's default.
    if (audio.size() == 1 && audio[0] == DEMUX_ALL_AUDIO)
        options.AudioCount = DEMUX_ALL_AUDIO;
    else if (audio.size() > 16)
        return Fail("at most 16 audio streams can be chosen");
    else
        options.AudioCount = static_cast<int32_t>(audio.size());
    for (size_t i = 0; i < audio.size() && options.AudioCount > 0; ++i)
        options.Audio[i] = audio[i];
    // Entries from the 33rd on are left out. snprintf cuts a language that is too long and still
    // terminates it.
    for (size_t i = 0; i < chosen->AudioLanguages.size() && i < 32; ++i)
        std::snprintf(options.Languages[i], sizeof options.Languages[i], "%s", chosen->AudioLanguages[i].c_str());
    options.DiscNumbers = withIfo ? 1 : 0; // the disc's own numbers where its IFO is read

    if (subpictures) {
        options.Subpictures = 1;
        options.HavePalette = 1;
        for (int i = 0; i < 16; ++i)
            options.Palette[i] = chosen->Palette[size_t(i)];
        for (size_t i = 0; i < chosen->SubpictureLanguages.size() && i < 32; ++i)
            std::snprintf(options.SubpictureLanguages[i], sizeof options.SubpictureLanguages[i], "%s",
                          chosen->SubpictureLanguages[i].c_str());
    }
    std::unique_ptr<dvd::TDvdTitleReader> reader;
    if (withIfo) {
        // The reader is declared after the volume and the titles and so is destroyed before them.
        // The source borrows it through Cells.
        reader = std::make_unique<dvd::TDvdTitleReader>(volume, *chosen);
        source.Cells = reader.get();
    }
    DeMuxPsInfo info;
    const int32_t r = DeMultiplexStreamsFrom(&ReadTitle, &source, source.Size(), base.c_str(), &options, &info,
                                             nullptr, nullptr, nullptr);
    std::vector<std::string> audioFiles;
    if (r > 0) {
        // Without an explicit choice the name of the audio file follows from the bits in the
        // result, for example .ac3 for DEMUX_AC3_AUDIO. Tracks that report an output suffix of
        // their own are added by the loop below.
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
    // The JSON object has been printed by now, so a failed title still yields one, with its result
    // code and an empty video name. Below this check info belongs to a run that succeeded.
    if (r <= 0)
        return Fail("Title " + std::to_string(title) + " of " + path + " could not be demultiplexed (result " +
                    std::to_string(r) + (r == DEMUX_OUTPUT_EXISTS ? ": an output exists; use -y to replace it" : "") +
                    (r == DEMUX_INPUT_ERROR ? ": a VOB file is missing or cannot be read" : "") + ")");
    if (!json) {
        std::cout << "Title " << title << " (" << chosen->DurationText() << ", " << chosen->ChapterFrames.size()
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
            // Sub-stream ids start at 0x20 and the printed numbers at 1, so 0x20 shows as 1 and
            // 0x21 as 2.
            if (info.Subpictures[k].Output[0])
                std::cout << "  sub-pictures " << (info.Subpictures[k].SubStreamId - 0x1F) << ": " << base
                          << info.Subpictures[k].Output << ".idx (" << info.Subpictures[k].Units << " units)\n";
        }
    }
    return 0;
}

} // namespace fw::cli
