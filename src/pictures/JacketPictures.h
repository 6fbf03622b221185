#pragma once
// Jacket pictures: one still in three sizes per TV system, in the folder "JACKET_P", written as
// sized bitmaps or, through the encoder program, as MPEG-2 program streams.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pictures/Bitmap24.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

class TProgramRunner;

struct TJacketFile {
    const char* Name;    // after "J00___", e.g. "6L.MP2"; bitmaps take ".BMP" instead
    int32_t Width;
    int32_t Height;
    int FrameRate;       // 25 for the PAL set, 30 for NTSC
};

// The six files, PAL set first, each set large, middle, small.
extern const TJacketFile JacketFiles[6];

enum TTvSystem : int { TvUnknown = 0, TvPal = 1, TvNtsc = 2 };

// The open video's TV system: unknown without a video (bit rate 0), else PAL exactly when the
// picture is 576 lines high.
TTvSystem TvSystemOf(const TSequenceHeader& sequence);

// The files to make, in order: the PAL set when the video is PAL or both are wanted; the NTSC set
// unless the video is PAL and only its own set is wanted.
std::vector<TJacketFile> JacketFileList(TTvSystem system, bool palAndNtsc);

// The chosen folder + "/JACKET_P" (no doubled separator after a root such as "/").
std::string JacketFolder(const std::string& chosenFolder);

// The file's name in folder without extension: folder + "/J00___" + "6L".
std::string JacketFileBase(const std::string& folder, const TJacketFile& file);

enum TJacketSaveOption : int { JacketAsBitmaps = 0, JacketAsMpegPs = 1 };

struct TJacketSettings {
    int SaveOption = JacketAsBitmaps;   // JacketSaveOption
    std::string EncoderPath;            // the encoder program (TMPEGEncPath)
    int Filter = 5;                     // ImageFilter
};

// A picture for the jacket from a BMP or JPEG file, told apart by their first bytes. Throws
// TFileError for a missing, unreadable or damaged file, or one of another kind.
TBitmap24 LoadJacketPicture(const std::string& fileName);

// Makes one file: base + ".BMP" at width x height in bitmap mode or without an encoder program;
// in encoder mode a 720 x 576 (25 fps) or 720 x 480 bitmap base + ".BMP" is encoded into base +
// ".MP2" through a job in a private folder, and the job and the bitmap are deleted afterwards.
// Returns the name of the file made. Throws TFileError when a file cannot be written or the
// encoder made no output (a bitmap whose job could not be written stays).
std::string MakeJacketFile(const TBitmap24& picture, const std::string& base, int32_t width, int32_t height,
                           int frameRate, const TJacketSettings& settings, TProgramRunner& runner,
                           const std::function<void(const std::string&)>& encoderLine = {});

// Called before each file: its name, size, and its place in the list (from 0) of count files.
using TJacketProgress = std::function<void(const std::string& name, int32_t width, int32_t height, int index,
                                           int count)>;

// Saving the jacket pictures: the folder "JACKET_P" below chosenFolder is made with all missing
// parents, then every file of the list for the TV system. Returns the files made. Throws
// TFileError (for an empty picture as well). stopRequested is asked before each file and after
// a file that failed; once it answers true the save stops, removes every file it made (and the
// folder when it made it and it is empty) and returns nothing.
std::vector<std::string> SaveJacketPictures(const TBitmap24& picture, const std::string& chosenFolder,
                                            TTvSystem system, bool palAndNtsc, const TJacketSettings& settings,
                                            TProgramRunner& runner, const TJacketProgress& progress = {},
                                            const std::function<bool()>& stopRequested = {});

} // namespace fw
