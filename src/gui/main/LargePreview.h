#pragma once
// The large preview: a window of its own (or the whole screen) that shows the frame the video
// area shows, scaled to the window with its aspect kept. It is a second display fed with the same
// pictures (no decode of its own) and follows every step and playback; the keys pressed in it are
// the main window's.

#include <QWidget>

namespace fw {

class TDisplayArea;
class TEditorSession;
class TPictureFan;

class TLargePreview final : public QWidget {
    Q_OBJECT
public:
    // Shows the pictures of fan (where the session's pictures go) beside main, the video area;
    // session gives the picture's shape. All three must outlive the preview.
    TLargePreview(TPictureFan& fan, TDisplayArea& main, const TEditorSession& session);
    ~TLargePreview() override;

    // Opens the window (placed on the screen, with the frame shown now) or closes it.
    void Toggle();
    TDisplayArea* Display() const { return Area; }

signals:
    void OpenChanged(bool open);

protected:
    void closeEvent(QCloseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Detach();

    TPictureFan& Fan;
    TDisplayArea& Main;
    TDisplayArea* Area;   // "LargeDisplayArea"
};

} // namespace fw
