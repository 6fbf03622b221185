/*
 * Opens a video elementary stream, indexes its frames and links the chapter and subtitle tables to
 * the current position through callbacks. The constructor installs callbacks that merely read and
 * move Position. When Open is asked for pictures, it also creates a decoder and window, and
 * WireChapterDisplay replaces the chapter callbacks with ones that decode, capture and save
 * frames. The opening chapters are made last, once index, rate and callbacks are in place.
 */
#include "app/MarkerVideo.h"

#include <filesystem>

#include "pictures/Bitmap24.h"
#include "pictures/FrameCapture.h"
#include "preview/FrameGrab.h"
#include "preview/FrameNavigation.h"

namespace fw {

// The callbacks hold window, index, headers and position by reference, so these must live as long
// as the callbacks can be called. Aspect, size option and filter are copied, so a later change to
// them needs a new wiring.
void WireChapterDisplay(TChapterTable& chapters, TMpeg2Window& window, const TFrameIndexTable& index,
                        const THeaderList& headers, const TSequenceHeader& sequence, int sizeOption, int filter,
                        int64_t& position)
{
    const int aspect = sequence.AspectRatio;
    TChapterDisplay& d = chapters.Display;
    d.CurrentFrame = [&position] { return position; };
    d.ShowFrame = [&window, &index, &headers](int64_t frame) { DecodeFrameAt(window, FrameRowsOf(index), headers, frame); };
    // Copies ShowFrame as it is now, so ShowFrame has to be assigned first, and replacing it later
    // does not affect GoToFrame.
    d.GoToFrame = [&position, show = d.ShowFrame](int64_t frame) {
        position = frame;
        show(frame);
    };
    d.NearestIFrame = [&index](int64_t frame) { return NearestIFrame(FrameRowsOf(index), frame); };
    // The frame is kept as decoded; it is stretched into the video area and cut to the capture
    // mode only when it is shown or saved, which gives the same pixels at a fraction of the cost
    // when a project places its chapters again.
    d.CapturePicture = [&window]() -> TChapterPicture {
        // Before anything is decoded the result is null. SavePicture dereferences its picture, so
        // a null one must not reach it.
        if (!window.LastPicture)
            return nullptr;
        return std::make_shared<const TBitmap24>(
            BitmapFromBottomUp(window.LastPicture, window.PictureWidth, window.PictureHeight));
    };
    d.SavePicture = [&window, aspect, sizeOption, filter](const TChapterPicture& picture, const std::string& name) {
        SaveChapterImage(ChapterCapture(window, *picture, aspect), name, aspect, window.PictureWidth,
                         window.PictureHeight, sizeOption, filter);
    };
}

TBitmap24 ChapterCapture(const TMpeg2Window& window, const TBitmap24& frame, int aspectCode)
{
    // The stretch comes first, so the columns are cut from the presented picture, not from the
    // decoded frame.
    return CropCaptureColumns(PresentedVideoArea(window, frame), CaptureModeForAspect(aspectCode));
}

// Both tables' callbacks share Position, so a jump made in one is the current frame of the other.
// They capture this, so a copied or moved object would keep callbacks to the old one.
TMarkerVideo::TMarkerVideo(TLog* log) : Chapters(log, Markers, Rates, Index), Subtitles(log, Markers, Rates)
{
    Chapters.Display.CurrentFrame = [this] { return Position; };
    Chapters.Display.GoToFrame = [this](int64_t f) { Position = f; };
    Chapters.Display.NearestIFrame = [this](int64_t f) { return NearestIFrame(FrameRowsOf(Index), f); };
    Subtitles.CurrentFrame = [this] { return Position; };
    Subtitles.GoToFrame = [this](int64_t f) { Position = f; };
}

// Returns 0, or -1 with the reason in Error, which success does not reset. A failure in the
// picture part comes after the index and LastFrame are filled, so those then describe the new
// video although no opening chapters were made.
int TMarkerVideo::Open(const std::string& videoName, bool pictures, bool lastIFrameChapter, int sizeOption, int filter)
{
    // Opening replaces the lists and empties the tables.
    Markers.Clear();
    Markers.ClearPendingMarks();
    Chapters.Clear();
    Subtitles.Clear();
    Index.Clear();
    // The window was built on the screen and decoder, so it has to go before them.
    Window.reset();
    Screen.reset();
    Decoder.reset();
    Position = 0;
    // With an error code the check does not throw; a path that cannot be examined is reported as
    // missing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(videoName, ec)) {
        Error = "File " + videoName + " does not exist";
        return -1;
    }
    if (!IsVideoElementaryFile(videoName)) {
        Error = videoName + " is not an MPEG video elementary stream (it does not begin with a sequence header)";
        return -1;
    }
    if (AnalyseVideo(videoName, false, Flags, Analysis) != VideoAnalysed || Analysis.FrameList.empty()) {
        Error = "No in-memory frame index list has been created. (" + videoName + ")";
        return -1;
    }
    // The rate is chosen before the index is filled because FillFrameIndexTable takes Rates as
    // input.
    Rates.ChooseRateOnOpen(Analysis.SequenceHeader.FrameRateCode, Analysis.FilmPulldown);
    Rates.VideoOpen = true;
    Summary = FillFrameIndexTable(Analysis.FrameList, Rates, Flags, Index);
    // Frames count from 0, so 250 frames give a last frame of 249.
    Chapters.LastFrame = Subtitles.LastFrame = Summary.FrameCount - 1;
    if (pictures) {
        Decoder = std::make_unique<TMpeg2Decoder>();
        if (!Decoder->Load()) {
            Error = "Can not initialise decoder (" + Decoder->LoadError() + ")";
            return -1;
        }
        Screen = std::make_unique<TMemoryScreen>();
        Window = std::make_unique<TMpeg2Window>(*Decoder, *Screen, nullptr, nullptr);
        Window->OpenRetryDelayMs = 0;
        Window->InitVideoDisplay();
        if (!Window->OpenVideoFile(videoName)) {
            Error = "Unable to open file " + videoName + ".";
            return -1;
        }
        Window->SetDisplayGeometry(&Analysis.SequenceHeader, TDisplayRect{0, 0, 496, 279}, 1.0);
        // Has to precede MakeOpeningChapters, so that the decoding callbacks are in place when the
        // first chapters are made.
        WireChapterDisplay(Chapters, *Window, Index, Analysis.HeaderList, Analysis.SequenceHeader, sizeOption, filter,
                           Position);
    }
    Chapters.Options.ChapterPointOnLastIFrame = lastIFrameChapter;
    Chapters.MakeOpeningChapters(Summary.FirstIFrame, Summary.LastIFrame, Flags.OpenGopCount);
    return 0;
}

} // namespace fw
