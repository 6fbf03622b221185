/*
 * Ties the black frame search, the brightness measurement and the frame capture to the window's
 * controls, while the session does the actual work. The constructor binds the commands and
 * subscribes, so button presses go into the session and its events come back through the overrides
 * at the end. Searching is set when a black frame search starts and cleared when it finishes;
 * progress and finish events are ignored without it. The search direction lives in the session,
 * and the button's border only mirrors it.
 */
#include "gui/main/PreviewTools.h"

#include <QComboBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "core/Messages.h"
#include "gui/common/CommandBindings.h"
#include "gui/options/BlackFrameOptionsPage.h"
#include "gui/options/ChapterOptionsPage.h"
#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/StatusPanels.h"
#include "gui/main/TransportRow.h"

namespace fw {

namespace {
// Counted from 0 among the tabs of OptionsPageControl, so it must follow any change in their
// order.
enum : int { BlackFrameOptionsTabIndex = 1 };
} // namespace

TPreviewTools::TPreviewTools(TMainWindow& window) : QObject(&window), Window(window)
{
    TTransportRow& t = *Window.MainButtonPanel;
    TCommandBindings& c = *Window.Commands;
    c.BindAction(TCommandId::FindBlackFrame, t.btSearchBlackFrame, [this] { SearchBlackFrame(); });
    // Qt emits customContextMenuRequested only under this policy; without it a right click would
    // never reach ShowBlackFrameOptions.
    t.btSearchBlackFrame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t.btSearchBlackFrame, &QWidget::customContextMenuRequested, this, [this] { ShowBlackFrameOptions(); });
    c.BindAction(TCommandId::MeasureBrightness, Window.PreferencesTab->BlackFrameOptionsTab->btGetBrightnessOfCurrentFrame,
                 [this] { MeasureBrightness(); });
    c.BindAction(TCommandId::ScreenCapture, t.btScreenCapture, [this] { CaptureFrame(); });
    Window.Session->Subscribe(this);
}

TPreviewTools::~TPreviewTools()
{
    if (Window.Session)
        Window.Session->Unsubscribe(this);
}

void TPreviewTools::SearchBlackFrame()
{
    const TCommandResult r = Window.Session->FindBlackFrame(Window.PreferencesTab->BlackFrameOptionsTab->Settings(),
                                                            Window.Session->LookingForEndOfBlack());
    // A failure that carries no message is passed over silently.
    if (!r.Ok && !r.Message.empty())
        Window.Prompt().Error(r.Message);
}

void TPreviewTools::LookForEndOfBlack(bool endOfStretch)
{
    // The session comes first, because ShowDirection reads the direction back from it.
    Window.Session->SetLookForEndOfBlack(endOfStretch);
    ShowDirection();
}

void TPreviewTools::MeasureBrightness()
{
    TBlackFrameOptionsPage& page = *Window.PreferencesTab->BlackFrameOptionsTab;
    // Without a result the figures already on the page stay as they are.
    if (const auto b = Window.Session->MeasureShownFrame(page.Settings()))
        page.ShowMeasurement(*b);
}

void TPreviewTools::ShowBlackFrameOptions()
{
    Window.PageControl->setCurrentWidget(Window.PreferencesTab);
    Window.PreferencesTab->OptionsPageControl->setCurrentIndex(BlackFrameOptionsTabIndex);
    MeasureBrightness();
}

std::string TPreviewTools::CaptureName(const std::string& videoName, int64_t frame)
{
    std::filesystem::path p(videoName);
    // Only the last extension goes and the folder stays: "/v/film.part1.mpg" at frame 42 gives
    // "/v/film.part1_000042". The six digits are a minimum, so frame 1234567 keeps all seven.
    p.replace_extension();
    char number[32];
    std::snprintf(number, sizeof number, "_%6.6lld", static_cast<long long>(frame));
    return p.string() + number;
}

void TPreviewTools::CaptureFrame()
{
    TEditorSession& session = *Window.Session;
    // A capture needs an open video that is not playing in any mode.
    if (!session.VideoOpen() || session.PlayMode() != TPlayMode::None)
        return;
    const std::string suggested = CaptureName(session.VideoName(), session.CurrentFrame());
    TUserPrompt::TFileChoice choice;
    choice.Title = DialogText("SavePictureDialog.Title");
    choice.Filter = DialogText("SavePictureDialog.Filter");
    // The suggested name still has the video's folder in it, so it is split: the dialog opens in
    // that folder with only the file name filled in.
    choice.InitialDir = std::filesystem::path(suggested).parent_path().string();
    choice.FileName = std::filesystem::path(suggested).filename().string();
    choice.DefaultExt = ".jpg";
    choice.Kind = "SavePictureDialog";
    const std::string name = Window.Prompt().SaveFile(choice);
    if (name.empty())
        return;
    // Captures share the image filter chosen on the chapter options page, passed on as its list
    // position.
    int filter = Window.PreferencesTab->ChapterOptionsTab->ImageFilter->currentIndex();
    const TCommandResult r = session.CaptureFrame(name, 0, filter);
    if (!r.Ok && !r.Message.empty())
        Window.Prompt().Error(r.Message);
}

void TPreviewTools::ShowDirection()
{
    // A black border while the next search looks for the end of a black stretch.
    QToolButton* b = Window.MainButtonPanel->btSearchBlackFrame;
    b->setStyleSheet(Window.Session->LookingForEndOfBlack() ? QStringLiteral("QToolButton { border: 2px solid black; }")
                                                            : QString());
}

void TPreviewTools::FrameShown(int64_t, int64_t)
{
    ShowDirection();
}

void TPreviewTools::FilesOpened()
{
    ShowDirection();
}

void TPreviewTools::OperationStarted(const TOperationProgress& progress)
{
    if (progress.Kind != TLongOperationKind::BlackFrameSearch)
        return;
    Searching = true;
    Window.MainStatusPanel->Show({}, {}, {}, {});
    QProgressBar* bar = Window.FrameProgress;
    // The upper end is at least 1, since Qt draws a bar with the range 0 to 0 as a busy indicator,
    // and at most what an int holds.
    bar->setRange(0, static_cast<int>(std::clamp<int64_t>(Window.Session->LastFrame(), 1, INT32_MAX)));
    // Follows setRange because it clamps to the new maximum: with a last frame of 5000, position
    // 5200 becomes 5000. Qt ignores a value outside the range, which would leave the bar where it
    // was.
    bar->setValue(static_cast<int>(std::clamp<int64_t>(progress.Position, 0, bar->maximum())));
    bar->setFormat(Q(TLanguageTexts(CurrentLanguageFile()).Text("FrameProgress.Searching", "Searching")));
    bar->show();
    bar->raise();
}

void TPreviewTools::OperationProgressed(const TOperationProgress& progress)
{
    if (!Searching || progress.Kind != TLongOperationKind::BlackFrameSearch)
        return;
    Window.FrameProgress->setValue(static_cast<int>(std::clamp<int64_t>(progress.Position, 0, Window.FrameProgress->maximum())));
    Window.MainStatusPanel->Show({}, QString::number(progress.Position), {}, {});
}

void TPreviewTools::OperationFinished(const TOperationOutcome& outcome)
{
    if (!Searching || outcome.Kind != TLongOperationKind::BlackFrameSearch)
        return;
    Searching = false;
    Window.FrameProgress->hide();
    ShowDirection();
    // Measures the frame shown once the search has ended, so the options page has the figures for
    // the place where it stopped.
    MeasureBrightness();
}

} // namespace fw
