#include "gui/main/ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSlider>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "app/EditorSession.h"
#include "gui/main/EditsBinding.h"
#include "gui/pages/EditsPage.h"
#include "gui/common/GuiText.h"
#include "gui/main/HoverThumbnail.h"
#include "gui/pages/JacketPage.h"
#include "gui/main/MainWindow.h"
#include "gui/dialogs/VideoTranscoderDialog.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/PreviewTools.h"
#include "gui/dialogs/SanityForm.h"

namespace fw {

namespace {

// The tour drives the window from outside, as a person or a test does: it finds the window's
// controls by their object names and the window's parts by their types.
template <class T> T& Named(TMainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("screenshot tour: the window has no control named %s", name);
    return *found;
}

template <class T> T& Part(TMainWindow& window)
{
    T* found = window.findChild<T*>();
    if (!found)
        qFatal("screenshot tour: the window lacks a part it shows");
    return *found;
}

void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Save(TMainWindow& window, const QString& folder, const QString& name)
{
    Settle(250);
    QPixmap shot;
    // The screen's own pixels where there is a screen (what a person sees), else the widget's.
    if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() != "offscreen")
        shot = screen->grabWindow(0, window.x(), window.y(), window.width(), window.height());
    if (shot.isNull())
        shot = window.grab();
    shot.save(QDir(folder).filePath(name + ".png"));
}

// The mouse resting over the scrub bar at x, until its preview is up (or a second has passed).
void HoverScrubBar(TMainWindow& window, int x)
{
    QEventLoop loop;
    QObject::connect(&Part<THoverThumbnail>(window), &THoverThumbnail::Shown, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    QSlider& bar = Named<QSlider>(window, "TrackBar");
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), bar.mapToGlobal(QPointF(x, 8)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    loop.exec();
}

// Two cut sequences on the I-frames nearest to a quarter and to half of the clip.
void MarkSampleCuts(TMainWindow& window)
{
    TEditorSession& s = *window.Session;
    const int64_t n = s.FrameCount();
    for (const auto& [a, b] : {std::pair<int64_t, int64_t>{n / 8, n / 4}, {n / 2, n * 3 / 4}}) {
        s.SetTimelinePosition(a);
        s.GoToNearestIFrame();
        s.MarkCutStart();
        s.SetTimelinePosition(b);
        s.GoToNearestIFrame();
        s.MarkCutEnd();
        s.SaveCut();
    }
    Part<TEditsBinding>(window).Refresh();
}

void Tour(TMainWindow& window, const QString& folder)
{
    QDir().mkpath(folder);
    window.Session->SetTimelinePosition(30);
    HoverScrubBar(window, Named<QSlider>(window, "TrackBar").width() * 2 / 3);
    Save(window, folder, "scrub-hover");
    Part<THoverThumbnail>(window).Hide();
    Part<TPreviewTools>(window).MeasureBrightness();
    // Work to show on the Chapters and Subtitles pages: two chapter points, two subtitles, and
    // the picture inside the first subtitle.
    TEditorSession& s = *window.Session;
    for (int64_t frame : {48, 96}) {
        s.SetTimelinePosition(frame);
        s.AddChapter();
    }
    const auto subtitle = [&s](int64_t first, int64_t last, const char* one, const char* two) {
        s.SetTimelinePosition(first);
        s.MarkSubtitleStart();
        s.SetTimelinePosition(last);
        s.MarkSubtitleEnd();
        s.SetSubtitleText(1, one);
        s.SetSubtitleText(2, two);
        s.SaveSubtitle();
    };
    subtitle(110, 150, "Chapters, subtitles and cuts", "Kapitel, Untertitel und Schnitte");
    subtitle(160, 190, "in two languages", "in zwei Sprachen");
    s.SetTimelinePosition(130);
    QTabWidget* pages = &Named<QTabWidget>(window, "PageControl");
    QWidget* edits = &Named<TEditsPage>(window, "EditsTab");
    TJacketPage& jacket = Named<TJacketPage>(window, "JacketTab");
    TOptionsPage& preferences = Named<TOptionsPage>(window, "PreferencesTab");
    const char* names[] = {"project", "chapters", "subtitles", "edits", "jacket", "log", "options"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setTabEnabled(i, true);
        pages->setCurrentIndex(i);
        if (pages->widget(i) == edits && window.Session->CutTable().IsEmpty()) {
            // Cuts and chapter points or subtitles exclude each other: the markers set above
            // are taken back before the cuts are marked.
            for (int n = 0; n < 16 && !window.Session->CommandStates().Enabled(TCommandId::EditsPage); ++n)
                window.Session->Undo();
            pages->setCurrentIndex(i);
            MarkSampleCuts(window);
        }
        if (pages->widget(i) == &jacket)
            jacket.CapturePicture();
        if (pages->widget(i) != &preferences)
            Save(window, folder, QString("page-%1-%2").arg(i + 1).arg(names[i]));
    }
    QTabWidget* options = preferences.OptionsPageControl;
    preferences.ShowTranslator(true);
    window.FitPageTabs();
    const char* sub[] = {"general", "blackframes", "chapters", "subtitles", "edits", "jacket", "dvd", "about",
                         "translator"};
    for (int i = 0; i < options->count(); ++i) {
        options->setCurrentIndex(i);
        Save(window, folder, QString("page-7-options-%1-%2").arg(i + 1).arg(sub[i]));
    }
    TSanityForm sanity(&window);
    sanity.ShowFindings(window.Session->CheckForCompliance());
    sanity.show();
    Settle(250);
    sanity.grab().save(QDir(folder).filePath("sanity.png"));
    sanity.hide();
    // The transcoder dialog for a VCD-sized MPEG-1 film at 23.98 fps, a rate it marks.
    TSequenceHeader film;
    film.HorizontalSize = 352;
    film.VerticalSize = 240;
    film.FrameRateCode = 1;
    film.AspectRatio = 12;
    film.BitRate = 1150000;
    auto& transcoder = Named<TVideoTranscoderDialog>(window, "VideoTranscoder");
    transcoder.Fill(FillTranscoderForm("/home/user/Videos/Holiday 1998.m1v", film));
    transcoder.ApplyTexts();
    transcoder.show();
    Settle(250);
    transcoder.grab().save(QDir(folder).filePath("dialog-video-transcoder.png"));
    transcoder.hide();
    window.RollUpRollDown();
    Save(window, folder, "rolled-up");
    window.RollUpRollDown();
    QApplication::exit(0);
}

} // namespace

bool StartScreenshotTour(TMainWindow& window)
{
    const QString open = qEnvironmentVariable("FRAMEWRIGHT_OPEN");
    const QString folder = qEnvironmentVariable("FRAMEWRIGHT_SCREENSHOTS");
    if (open.isEmpty() && folder.isEmpty())
        return false;
    QTimer::singleShot(300, &window, [&window, open, folder] {
        if (!window.FirstActivation()) {
            QApplication::exit(1);
            return;
        }
        std::vector<std::string> names;
        for (const QString& n : open.split(':', Qt::SkipEmptyParts))
            names.push_back(S(n));
        if (!folder.isEmpty() && !names.empty())
            QObject::connect(&window, &TMainWindow::OpeningFinished, &window, [&window, folder] { Tour(window, folder); });
        if (!names.empty())
            window.DropFiles(names);
        else if (!folder.isEmpty())
            Tour(window, folder);
    });
    return true;
}

} // namespace fw
