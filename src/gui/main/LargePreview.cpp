#include "gui/main/LargePreview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/EditorSession.h"
#include "gui/common/ScreenPlacement.h"
#include "gui/main/DisplayArea.h"
#include "preview/Mpeg2Window.h"

namespace fw {

TLargePreview::TLargePreview(TPictureFan& fan, TDisplayArea& main, const TEditorSession& session)
    : QWidget(nullptr, Qt::Window), Fan(fan), Main(main)
{
    setObjectName("LargePreview");
    setWindowTitle(QStringLiteral("Framewright"));
    setAttribute(Qt::WA_QuitOnClose, false);
    Area = new TDisplayArea(this);
    Area->setObjectName("LargeDisplayArea");
    Area->setCursor(Qt::ArrowCursor);
    // The picture's own shape, as the video area fits it, in whatever size the window has.
    Area->SetFitTarget([&session](int width, int height) {
        return ComputeDisplayRect(&session.SequenceHeader(), TDisplayRect{0, 0, width, height}, 0);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Area);
    connect(&Main, &TDisplayArea::SubtitleTextChanged, Area, &TDisplayArea::SetSubtitleText);
    setMinimumSize(320, 256);
    resize(768, 576);
}

TLargePreview::~TLargePreview()
{
    Detach();
}

void TLargePreview::Detach()
{
    Fan.Remove(Area);
}

void TLargePreview::Toggle()
{
    if (isVisible()) {
        close();
        return;
    }
    // The frame shown now; from here on every picture the video area gets.
    Area->ShowPicture(Main.ShownPicture(), Main.ShownTarget());
    Area->SetSubtitleText(Main.SubtitleText(), Main.SubtitleColourShown());
    Fan.Add(Area);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Beside the main window, which stays on top of it, in the shape of a PAL frame.
        const QRect place = PlaceBeside(QSize(768, 576), minimumSize(), Main.window()->frameGeometry(),
                                        screen->availableGeometry());
        resize(place.size());
        move(place.topLeft());
    }
    show();
    raise();
    emit OpenChanged(true);
}

void TLargePreview::closeEvent(QCloseEvent* e)
{
    Detach();
    QWidget::closeEvent(e);
    emit OpenChanged(false);
}

void TLargePreview::mouseDoubleClickEvent(QMouseEvent*)
{
    // A double click fills the screen, and another gives the window back.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

} // namespace fw
