/*
 * Keeps one picture, its unsaved flag and the last save's result; Save touches none of them and
 * returns a result, which Finish then applies.
 */
#include "app/JacketEditor.h"

#include "core/Outside.h"
#include "pictures/EncoderProcess.h"

namespace fw {

bool TJacketEditor::Take(TBitmap24 picture)
{
    if (picture.Width <= 0 || picture.Height <= 0)
        return false;
    Still = std::move(picture);
    IsUnsaved = true;
    return true;
}

void TJacketEditor::Finish(TJacketSaveResult result)
{
    if (!result.Cancelled && result.Error.empty())
        IsUnsaved = false;
    // Moved last because the test above reads it; a failed or stopped save also replaces the
    // previous result.
    Result = std::move(result);
}

TJacketSaveResult TJacketEditor::Save(const TBitmap24& picture, const TJacketRequest& request, TTvSystem system,
                                      const std::atomic<bool>& stop, const TJacketProgress& progress)
{
    TJacketSaveResult result;
    TProcessRunner runner(&stop);
    // Cancelled is what the engine saw: a stop that comes after its last look leaves a whole save.
    bool stopSeen = false;
    try {
        result.Files = SaveJacketPictures(picture, request.Folder, system, request.PalAndNtsc, request.Settings, runner,
                                          progress, [&] { return stopSeen = stop.load(); });
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    // A stop seen before an exception counts as a failure: Error keeps the text and Cancelled
    // stays false.
    result.Cancelled = stopSeen && result.Error.empty();
    return result;
}

} // namespace fw
