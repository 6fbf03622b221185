#pragma once
// The window side of the black frame search and the frame capture: the search button with its
// direction shown by its border, the progress of a running search in FrameProgress, the brightness
// figures of the shown frame on the Black Frame options page, and the capture button's save.

#include <QObject>
#include <string>

#include "app/SessionEvents.h"

namespace fw {

class TMainWindow;

class TPreviewTools final : public QObject, private TSessionObserver {
    Q_OBJECT
public:
    // Binds to the window's buttons and subscribes to its session (which must outlive it).
    explicit TPreviewTools(TMainWindow& window);
    ~TPreviewTools() override;

    // One press of the search button, with the options page's settings.
    void SearchBlackFrame();
    // What the next search looks for (false: a black frame; true: the end of the black stretch).
    void LookForEndOfBlack(bool endOfStretch);
    // The brightness of the shown frame onto the options page; nothing without a picture.
    void MeasureBrightness();
    // The right click of the search button: the options page at its black frame tab, measured.
    void ShowBlackFrameOptions();
    // The capture button: asks for a file name (the video's name and the frame number suggested)
    // and saves the shown frame as a JPEG; a cancelled dialog writes nothing.
    void CaptureFrame();
    // The suggested name of a capture: the video's path without extension and "_" with the frame
    // number in six digits.
    static std::string CaptureName(const std::string& videoName, int64_t frame);

private:
    void ShowDirection();
    void FrameShown(int64_t frame, int64_t timelinePosition) override;
    void FilesOpened() override;
    void OperationStarted(const TOperationProgress& progress) override;
    void OperationProgressed(const TOperationProgress& progress) override;
    void OperationFinished(const TOperationOutcome& outcome) override;

    TMainWindow& Window;
    bool Searching = false;
};

} // namespace fw
