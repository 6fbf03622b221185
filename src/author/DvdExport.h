#pragma once
// The DVD export: a project's video, audio, chapter points, two-language subtitles and jacket
// pictures become a DVD-Video volume (and, when asked, an ISO image of it).
//
// The chain: mplex -f 8 muxes the elementary streams into a DVD program stream; spumux adds one
// text sub-picture stream per subtitle language (one pass each, the texts drawn in the options'
// font size and colour inside the picture's title-safe area); dvdauthor makes the volume with one
// title whose chapters are the chapter points; the jacket pictures are copied into JACKET_P;
// genisoimage makes the ISO image (with the UDF file system a DVD player reads). Everything is written in a work folder beside the target and
// renamed into place at the end, so a failed or cancelled run leaves nothing behind.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "author/ToolRunner.h"
#include "core/Outside.h"

namespace fw {

// What the user sets once in the options.
struct TAuthorSettings {
    std::string AudioLanguage = "en";          // ISO 639 two-letter codes
    std::string SubtitleLanguages[2] = {"en", "de"};
    int FontSize = 14;                         // points, as the subtitle overlay draws them
    uint32_t Colour = 0xFFFFFF;                // 0xRRGGBB
    std::string FontFile;                      // "" for DejaVu Sans (fonts-dejavu-core)
    std::string ToolFolder;                    // where mplex, spumux, dvdauthor and genisoimage are; "" for PATH
};

struct TAuthorSubtitle {
    int64_t FrameStart = 0;
    int64_t FrameEnd = 0;                      // the subtitle's last frame, shown to its end
    std::string Text[2];                       // UTF-8; lines separated by CR LF or LF
};

struct TAuthorJob {
    std::string Video;                         // MPEG-2 elementary video stream
    std::string Audio;                         // MPEG audio or AC-3 elementary stream; "" for none
    double FrameRate = 25.0;
    int Width = 720, Height = 576;
    bool Wide = false;                         // 16:9
    // Chapter points as frames of the video, ascending; the title starts at the first one
    // (the video's first I-frame) and chapter 1 is there.
    std::vector<int64_t> Chapters;
    std::vector<TAuthorSubtitle> Subtitles;    // frames of the video, in FrameStart order
    int64_t GopCount = 0;                      // for the progress while dvdauthor runs
    std::string JacketFolder;                  // a JACKET_P folder whose files are copied; "" none
    std::string Target;                        // the volume folder (gets VIDEO_TS, AUDIO_TS, JACKET_P)
    std::string Iso;                           // "" for no image
    std::string Title;                         // the volume's name
    bool Overwrite = false;                    // an existing volume or image may be replaced
    // Set from a signal handler (Ctrl+C of the command line): the run stops as on a cancel.
    const std::atomic<bool>* Interrupt = nullptr;
    // Runs in the work folder before the streams are muxed and may put other streams in the job
    // (the edited files of a cut list, with their chapters); false with error set stops the run.
    std::function<bool(const std::string& workFolder, TAuthorJob& job, std::string& error)> Prepare;
};

struct TAuthorResult {
    bool Ok = false;
    bool Cancelled = false;
    std::string Message;                       // what went wrong, in the interface language
    std::string Chapters;                      // the chapter times given to dvdauthor
    std::vector<std::string> SubtitleLanguages;   // of the sub-picture streams made, in order
};

// The tool names of the chain, in the order they run.
inline constexpr const char* ToolMplex = "mplex";
inline constexpr const char* ToolSpumux = "spumux";
inline constexpr const char* ToolDvdauthor = "dvdauthor";
inline constexpr const char* ToolImage = "genisoimage";

// Text for an XML attribute value or element.
std::string XmlEscape(const std::string& text);
// dvdauthor's time form h:mm:ss.mmm of a time in milliseconds.
std::string DvdauthorTime(int64_t ms);
// The chapters attribute: the time of each chapter point from the first one. Each lies within
// half a millisecond of its frame's presentation time, and dvdauthor puts the chapter on the
// VOBU that starts nearest to it, which is the one starting at that frame when the frame begins
// a group of pictures.
std::string ChapterTimes(const std::vector<int64_t>& chapters, double fps);
// The subtitles of language (0 or 1) that have a text, as an SRT file for spumux (UTF-8, times
// from the title's start at firstFrame, each shown to the end of its last frame). "" when none.
std::string SpumuxSubtitleFile(const std::vector<TAuthorSubtitle>& subtitles, int language, int64_t firstFrame,
                               double fps);
// The spumux control file for one text subtitle stream.
std::string SpumuxXml(const std::string& srtFile, const std::string& fontFile, const TAuthorSettings& settings,
                      int width, int height, double fps);
// The dvdauthor control file: no menus, one title with the program stream file.
std::string DvdauthorXml(const std::string& programStream, const std::string& chapters, bool pal, bool wide,
                         bool hasAudio, const std::string& audioLanguage,
                         const std::vector<std::string>& subtitleLanguages);
// The font the subtitles are drawn with: settings.FontFile, else DejaVu Sans.
std::string SubtitleFont(const TAuthorSettings& settings);

// Runs the chain. progress (may be null) gets a caption per step and the steps as they go; its
// StepProgress answering true, or *cancel becoming true, stops the run. log (may be null) gets
// one line per step.
TAuthorResult AuthorDvd(const TAuthorJob& job, const TAuthorSettings& settings, TToolRunner& runner,
                        TProgress* progress, TLog* log, const std::atomic<bool>* cancel);

// "Open most recent compilation" opens PathOut of the authoring application's settings file:
// $XDG_CONFIG_HOME/discwright/discwright.ini (default ~/.config/discwright/discwright.ini).
std::string CompilationSettingsFile();
// Sets PathOut there to folder; false when the file cannot be written.
bool SetNewestCompilation(const std::string& folder);
// PathOut as written there, read as the value stands (commas and backslashes are part of a
// path); "" when there is none.
std::string NewestCompilationFolder();

} // namespace fw
