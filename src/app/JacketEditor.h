#pragma once
// The session's jacket picture: the still taken for the DVD jacket (from a picture file or the
// frame shown) and what its last save made. Saving runs as the session's long operation
// (JacketSaving); this part holds the state and runs the engine on the worker.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "pictures/Bitmap24.h"
#include "pictures/JacketPictures.h"

namespace fw {

struct TJacketRequest {
    std::string Folder;          // the chosen folder; "JACKET_P" is made below it
    TJacketSettings Settings;    // save mode, encoder program, filter
    bool PalAndNtsc = false;     // both TV systems' sets, not only the video's own
};

struct TJacketSaveResult {
    std::vector<std::string> Files;   // the files made, in order; none when it failed or stopped
    std::string Error;                // the failure ("" on success or when stopped)
    bool Cancelled = false;           // stopped on request; nothing it made is left
};

class TJacketEditor {
public:
    const TBitmap24& Picture() const { return Still; }
    // A picture is taken and was not saved since.
    bool Unsaved() const { return IsUnsaved; }
    const TJacketSaveResult& LastSave() const { return Result; }

    // An empty picture takes nothing.
    bool Take(TBitmap24 picture);
    // Applies a finished save on the owner thread: a successful one leaves nothing unsaved.
    void Finish(TJacketSaveResult result);

    // On the worker: the jacket files of picture for the TV system; stop is read before each
    // file (and the encoder program is stopped when it becomes true).
    static TJacketSaveResult Save(const TBitmap24& picture, const TJacketRequest& request, TTvSystem system,
                                  const std::atomic<bool>& stop, const TJacketProgress& progress);

private:
    TBitmap24 Still;
    bool IsUnsaved = false;
    TJacketSaveResult Result;
};

} // namespace fw
