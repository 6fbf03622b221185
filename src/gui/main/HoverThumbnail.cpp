/*
 * Shows a small picture of a key frame while the mouse passes over the scrub bar. Moves caught by
 * the event filter reach HoverAt, which makes the thumbnailer and opens the video in it when first
 * needed, then asks for a picture. The finished thumbnail comes back to Show, which draws the
 * popup and places it by the latest mouse position. Opened tells whether the thumbnailer has the
 * current video, and ShownFrame which picture is up.
 */
#include "gui/main/HoverThumbnail.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>

#include "app/EditorSession.h"
#include "app/Thumbnailer.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ScrubBar.h"
#include "gui/main/StatusPanels.h"
#include "preview/FrameNavigation.h"
#include "preview/Mpeg2decoder.h"

namespace fw {

namespace {
enum : int { TimeCodeStrip = 16, PopupGap = 2 };
} // namespace

THoverThumbnail::THoverThumbnail(TMainWindow& window) : QObject(&window), Window(window)
{
    Popup = new QLabel(Window.Client);
    Popup->setObjectName("ScrubThumbnail");
    Popup->setAttribute(Qt::WA_TransparentForMouseEvents);
    Popup->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #202020; background: black; }"));
    Popup->hide();
    // Without tracking, Qt reports moves only while a button is held, the very case that hides the
    // popup.
    Window.TrackBar->setMouseTracking(true);
    Window.TrackBar->installEventFilter(this);
    Window.Session->Subscribe(this);
}

THoverThumbnail::~THoverThumbnail()
{
    if (Window.Session)
        Window.Session->Unsubscribe(this);
    Maker.reset();   // joins the thread before the window's parts go
}

void THoverThumbnail::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

bool THoverThumbnail::EnsureThumbnailer()
{
    if (Maker)
        return true;
    // One failed load is final for this object; without the flag each mouse move would try to load
    // the module again.
    if (MakerFailed)
        return false;
    // The module is already loaded for the display; by its name the loader hands back the same
    // module, in which this decoder gets an instance of its own.
    auto decoder = std::make_unique<TMpeg2Decoder>();
    if (!decoder->Load({}, true)) {
        MakerFailed = true;
        return false;
    }
    Maker = std::make_unique<TThumbnailer>(std::move(decoder), static_cast<TOwnerThread&>(*this), [this](const TThumbnail& t) { Show(t); });
    return true;
}

int64_t THoverThumbnail::FrameAt(int x) const
{
    return Window.TrackBar->FrameAt(x);
}

void THoverThumbnail::HoverAt(int x)
{
    const TEditorSession& s = *Window.Session;
    // The preview goes with the scrub bar it belongs to.
    if (!s.CommandStates().Enabled(TCommandId::ScrubBar) || !EnsureThumbnailer())
        return;
    if (!Opened) {
        // The I-frames and where their decoding starts, read once per video.
        std::vector<TKeyFramePlace> keys;
        const TFrameRowsView rows(s.FrameIndexTable());
        for (int64_t n = rows.FindReferenceForward(TFrameType::I, 0); n >= 0; n = rows.NextIFrame(n)) {
            int64_t k = 0, offset = 0;
            // Keeps an I-frame only if decoding can start at that very frame (k == n), with the
            // offset to start from.
            if (FindDecodeStart(rows, s.HeaderList(), n, k, offset) && k == n)
                keys.push_back({n, offset});
        }
        // With a width of 128 the height is 96 for 4:3 and 72 for 16:9. For a code below 2, a 720
        // by 576 picture gives 128 * 576 / 720 = 102, rounded down; with no known picture width 96
        // stays.
        const TSequenceHeader& seq = s.SequenceHeader();
        // The picture's shape on the screen: 4:3 or 16:9 by the aspect code, else its pixels.
        int height = ThumbWidth * 3 / 4;
        if (seq.AspectRatio >= 3)
            height = ThumbWidth * 9 / 16;
        else if (seq.AspectRatio < 2 && s.Display().PictureWidth > 0)
            height = static_cast<int>(int64_t(ThumbWidth) * s.Display().PictureHeight / s.Display().PictureWidth);
        Maker->Open(s.LoadedVideoName().empty() ? s.VideoName() : s.LoadedVideoName(), std::move(keys), s.Rates(),
                    ThumbWidth, std::max(1, height));
        Opened = true;
    }
    // Kept because the picture arrives later: Show places the popup by the last position hovered,
    // not by the one that asked.
    HoverX = x;
    const int64_t key = Maker->KeyFrameOf(FrameAt(x));
    if (key >= 0 && key == ShownFrame && Popup->isVisible()) {
        Show({});   // same picture: only follow the mouse
        return;
    }
    Maker->Request(FrameAt(x));
}

void THoverThumbnail::Show(const TThumbnail& t)
{
    if (!t.Rgb.empty()) {
        // Wraps the thumbnail's own bytes without a copy, which is enough as they are drawn into
        // the pixmap before Show returns. The line length is given because the rows are packed,
        // while QImage would otherwise expect them padded to 4 bytes.
        QImage picture(t.Rgb.data(), t.Width, t.Height, t.Width * 3, QImage::Format_RGB888);
        QPixmap pixmap(t.Width, t.Height + TimeCodeStrip);
        pixmap.fill(Qt::black);
        QPainter p(&pixmap);
        p.drawImage(0, 0, picture);
        p.setPen(QColor(0x39, 0xff, 0x14));
        QFont f(QStringLiteral("Monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(QRect(0, t.Height, t.Width, TimeCodeStrip), Qt::AlignCenter, Q(t.TimeCode));
        p.end();
        Popup->setPixmap(pixmap);
        // The 2 extra pixels are the style sheet's border: a 128 by 96 picture with its 16 pixel
        // strip needs a popup of 130 by 114.
        Popup->setFixedSize(pixmap.width() + 2, pixmap.height() + 2);
        ShownFrame = t.Frame;
    }
    if (ShownFrame < 0)
        return;
    const QPoint barTop = Window.TrackBar->mapTo(Window.Client, QPoint(HoverX, 0));
    const int left = std::clamp(barTop.x() - Popup->width() / 2, 0, Window.Client->width() - Popup->width());
    // Over the bottom of the video, clear of the status panels between it and the bar.
    const int bottom = std::min(barTop.y(), Window.MainStatusPanel->mapTo(Window.Client, QPoint(0, 0)).y());
    Popup->move(left, std::max(0, bottom - Popup->height() - PopupGap));
    Popup->raise();
    if (!Popup->isVisible()) {
        Popup->show();
    }
    if (!t.Rgb.empty())
        emit Shown(t.Frame);
}

void THoverThumbnail::Hide()
{
    if (Maker)
        Maker->Cancel();
    Popup->hide();
    // Makes the next hover ask anew, even over the same key frame.
    ShownFrame = -1;
}

bool THoverThumbnail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Window.TrackBar)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->buttons() == Qt::NoButton)
            HoverAt(m->position().toPoint().x());
        else
            Hide();   // dragging shows the frames themselves
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        Hide();
        break;
    default:
        break;
    }
    // Returns false so the scrub bar still gets its events.
    return false;
}

void THoverThumbnail::FilesOpened()
{
    Opened = false;
    Hide();
}

void THoverThumbnail::FilesClosed()
{
    Opened = false;
    Hide();
    // An empty name and no key frames take the closed video from the thumbnailer.
    if (Maker)
        Maker->Open({}, {}, {}, ThumbWidth, ThumbWidth);
}

void THoverThumbnail::PlaybackChanged(TPlayMode)
{
    Hide();
}

} // namespace fw
