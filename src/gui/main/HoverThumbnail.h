#pragma once
// The scrub bar's hover preview: while the mouse rests over the bar (no button held), a small
// picture of the I-frame under it with its time code appears above the bar. The pictures come
// from a TThumbnailer with a decoder instance of its own, made at the first hover; the shown
// frame is never touched.

#include <QObject>
#include <memory>

#include "app/OwnerThread.h"
#include "app/SessionEvents.h"

class QLabel;

namespace fw {

class TMainWindow;
class TThumbnailer;
struct TThumbnail;

class THoverThumbnail final : public QObject, private TSessionObserver, private TOwnerThread {
    Q_OBJECT
public:
    static constexpr int ThumbWidth = 128;

    // Watches the window's scrub bar; subscribes to its session (which must outlive it).
    explicit THoverThumbnail(TMainWindow& window);
    ~THoverThumbnail() override;

    // The mouse at x (scrub bar coordinates) over the bar: asks for the I-frame there.
    void HoverAt(int x);
    void Hide();
    // The frame the scrub bar stands for at x (the bar's own FrameAt: where a click goes).
    int64_t FrameAt(int x) const;
    int64_t ShownFrame = -1;   // the I-frame the popup shows

signals:
    // A thumbnail was put up (tests and the benchmark wait for it).
    void Shown(qint64 frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Post(std::function<void()> task) override;
    void Show(const TThumbnail& thumbnail);
    bool EnsureThumbnailer();
    void FilesOpened() override;
    void FilesClosed() override;
    void PlaybackChanged(TPlayMode mode) override;

    TMainWindow& Window;
    QLabel* Popup;   // "ScrubThumbnail": the picture with its time code; hidden while there is none
    std::unique_ptr<TThumbnailer> Maker;
    bool MakerFailed = false;
    bool Opened = false;   // the thumbnailer knows the open video
    int HoverX = 0;
};

} // namespace fw
