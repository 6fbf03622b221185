// The main window's opening of video and audio files: the Open button, dropped files, Open Audio
// and the indexing run they share.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>

#include "app/OpenRules.h"
#include "core/IniFile.h"
#include "edit/DemuxRun.h"
#include "gui/BackgroundJob.h"
#include "gui/CaptionBar.h"
#include "gui/DialogTexts.h"
#include "gui/DisplayArea.h"
#include "gui/GuiText.h"
#include "gui/LogPage.h"
#include "gui/MainWindow.h"
#include "gui/ProgressPanel.h"
#include "gui/ProjectPage.h"
#include "gui/StatusPanels.h"
#include "gui/TransportRow.h"
#include "preview/FrameNavigation.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// Types 1 to 4 are the MPEG picture coding types. Any other value gives "?", so the status panel
// has text to show even for an odd index row.
const char* FrameTypeText(int type)
{
    switch (type) {
    case 1: return "I";
    case 2: return "P";
    case 3: return "B";
    case 4: return "D";
    default: return "?";
    }
}

// Relays a demultiplexing run's bars from the worker thread to the progress display.
class TDemuxBarsRelay final : public TDemuxProgressBars {
public:
    // The panel is not owned and must stay alive for the whole run, because it is the context
    // object of the queued calls made below.
    explicit TDemuxBarsRelay(TProgressPanel* panel) : Panel(panel) {}
    void FileStarted(int index, const std::string& caption, int64_t megabytes) override
    {
        TDemuxProgressBars::FileStarted(index, caption, megabytes);
        // The pointer turns null when the panel is destroyed, so a queued call that runs late
        // returns instead of touching a dead widget. The caption is captured by value because the
        // caller's string may be gone by then.
        QPointer<TProgressPanel> p(Panel);
        QMetaObject::invokeMethod(
            Panel,
            [p, caption, megabytes] {
                if (!p)
                    return;
                p->ProgressMessage(0, caption);
                p->ResetProgress();
                p->SetProgressTotal(megabytes);
            },
            Qt::QueuedConnection);
    }

protected:
    void BarsChanged() override
    {
        QPointer<TProgressPanel> p(Panel);
        // The counters are copied here, on the thread that changes them. The queued call then sees
        // one consistent set of values and needs neither this object nor a lock.
        const int64_t pos = FilePosition, runMax = RunMaximum, runPos = RunPosition;
        const bool runShown = RunBarShown;
        QMetaObject::invokeMethod(
            Panel,
            [p, pos, runShown, runMax, runPos] {
                if (!p)
                    return;
                p->StepProgress(pos);
                p->SetRunBar(runShown, runMax, runPos);
            },
            Qt::QueuedConnection);
    }

private:
    TProgressPanel* Panel;
};

} // namespace

// Puts the window back to its state with no file open. Callers must set the new file names
// afterwards, since the whole session is replaced here. Open Audio does not come through here,
// because it adds a track to the video already open.
void TMainWindow::NewProject()
{
    if (Display)
        Display->CloseVideoFile();
    DisplayArea->ClearPicture();
    Session = TEditorSession(LogTab);
    // The fresh session knows nothing of the user's fixed frame rate choice, so it is applied
    // again from the settings.
    Session.Rates.UseFixedFrameRateClick(Settings.Bool("UseFixedFrameRate.Checked"));
    Marks = TModifiedMarks{};
    Tables = TTableState{};
    // Signals are blocked because shrinking the range can move the slider's value, and nothing
    // connected to it should react while no video is open.
    TrackBar->blockSignals(true);
    TrackBar->setRange(0, 0);
    TrackBar->blockSignals(false);
    TrackBar->setEnabled(false);
    ProjectTab->ShowParameters(ProjectParameterLabels(), {});
    ProjectTab->btOpenAudio->setEnabled(false);
    ShowLogo(true);
    LogTab->WriteLogHeader();
    SetCaptionText(FixedCaption());
}

std::string TMainWindow::FixedCaption()
{
    return "Framewright Version 2.0";
}

// Runs in a fixed order: question, button lock, file dialog, NewProject, file names, OpenFiles,
// CommonOpeningEnd. Until NewProject the old project is untouched, so refusing, cancelling or
// picking the loaded video again keeps it. Of several chosen files just the first is used.
void TMainWindow::btOpenAudioVideoClick()
{
    if (!Marks.ProjectSaved || Marks.Chapters == 1 || Marks.Subtitles == 1 || Marks.Cuts == 1) {
        if (!Prompt().Confirm(Msg("ProjErr5")))
            return;
    }
    if (Caption->btDVDPlayer->isVisible())
        Caption->btDVDPlayer->setEnabled(false);
    SetButtonsEnabled(MainButtonPanel, false);
    SetButtonsEnabled(ProjectTab, false);
    // Serves the early returns below. On the full path CommonOpeningEnd gives the buttons back
    // instead.
    auto unlock = [this] {
        SetButtonsEnabled(MainButtonPanel, true);
        SetButtonsEnabled(ProjectTab, true);
    };
    TUserPrompt::TFileChoice choice;
    choice.Title = DialogText("OpenAudioVideoFilesDialog.Title");
    choice.Filter = DialogText("OpenAudioVideoFilesDialog.Filter");
    choice.InitialDir = Settings.Value("OpenAudioVideoFilesDialog.InitialDir");
    const auto files = Prompt().OpenFiles(choice);
    if (files.empty()) {
        unlock();
        ProjectTab->ProjectProgressPanel->BePatientMessage->hide();
        // Set after the unlock, which brings back the stored state; Play must follow what is open
        // now.
        MainButtonPanel->btPlay->setEnabled(Session.VideoOpen || Session.AudioOpen || Session.AudioLonger);
        Caption->btDVDPlayer->setEnabled(true);
        return;
    }
    const std::string name = files.front();
    // The names are compared as plain text, so the same file reached by another spelling of its
    // path counts as a new one.
    if (name == Session.LoadedVideoName) {
        Prompt().Information(Msg("ProjErr6"));
        unlock();
        return;
    }
    Marks.ProjectSaved = true;
    NewProject();
    Settings.Set("OpenAudioVideoFilesDialog.InitialDir", fs::path(name).parent_path().string());
    bool forceIndex = false;
    // An elementary video is opened as it stands, with an audio file looked up for it. Anything
    // else is demultiplexed first, and that run fills in the names of the files it wrote.
    if (IsVideoElementaryFile(name)) {
        Session.VideoName = name;
        Session.AudioName = FindCompanionAudio(name);
    } else {
        if (!DemuxProgramStream(name))
            Session.AudioName.clear();
        forceIndex = true;
    }
    Session.AudioEntry.FileName = Session.AudioName;
    Session.AudioEntry.AudioDelay = 0;
    OpenFiles(forceIndex);
    CommonOpeningEnd();
    // NewProject has replaced the marks since the question was asked, so the freshly opened
    // project is marked as saved again here.
    Marks.ProjectSaved = true;
    ProjectTab->btSaveProject->setEnabled(false);
}

// Follows the same path as the Open button but without a file dialog. The check for something to
// open comes before NewProject, so a drop of unsuitable files leaves the current project alone.
void TMainWindow::DropFiles(const std::vector<std::string>& names)
{
    raise();
    activateWindow();
    const TDroppedFiles dropped = ClassifyDroppedFiles(names);
    if (!dropped.Opens())
        return;
    if (Caption->btDVDPlayer->isVisible())
        Caption->btDVDPlayer->setEnabled(false);
    NewProject();
    bool forceIndex = false;
    if (!dropped.ProgramStream.empty()) {
        SetButtonsEnabled(MainButtonPanel, false);
        SetButtonsEnabled(ProjectTab, false);
        DemuxProgramStream(dropped.ProgramStream);
        ProjectTab->ProjectProgressPanel->BePatientMessage->hide();
        // The lock around the demultiplexing ends before the one for indexing begins, so each
        // stored button state is given back once. CommonOpeningEnd ends the second lock.
        SetButtonsEnabled(MainButtonPanel, true);
        SetButtonsEnabled(ProjectTab, true);
        forceIndex = true;
    } else {
        Session.VideoName = dropped.Video;
        // An audio file dropped along with the video wins; the companion search runs just when
        // none was dropped.
        Session.AudioName = dropped.Audio.empty() ? FindCompanionAudio(dropped.Video) : dropped.Audio;
    }
    Session.AudioEntry.FileName = Session.AudioName;
    Session.AudioEntry.AudioDelay = 0;
    SetButtonsEnabled(MainButtonPanel, false);
    SetButtonsEnabled(ProjectTab, false);
    OpenFiles(forceIndex);
    CommonOpeningEnd();
}

// Adds or replaces the audio of the current project. The video is not indexed again, and the
// project counts as unsaved afterwards.
void TMainWindow::btOpenAudioClick()
{
    std::string filter = DialogText("OpenAudioDialog.Filter");
    std::string upper = filter;
    // Just the copy is put in capitals, so "*.wav" and "*.WAV" are both found while the filter
    // shown keeps its spelling. The cast is needed because toupper is undefined for negative char
    // values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(".WAV") == std::string::npos)
        filter += ";*.wav";
    TUserPrompt::TFileChoice choice;
    choice.Title = DialogText("OpenAudioDialog.Title");
    choice.Filter = filter;
    choice.InitialDir = fs::path(Session.VideoName).parent_path().string();
    const auto files = Prompt().OpenFiles(choice);
    if (files.empty())
        return;
    const std::string name = files.front();
    bool programStream = false;
    // A file that cannot be probed counts as no program stream and goes on to OpenFiles, whose
    // audio indexing then reports what is wrong with it.
    try {
        programStream = IsProgramStreamFile(name);
    } catch (...) {
    }
    if (programStream)
        return;
    Session.AudioName = name;
    Session.AudioEntry.FileName = name;
    Session.AudioEntry.AudioDelay = 0;
    // Making the two names equal is what lets OpenFiles reuse the indexed video, provided it is
    // still open, so that just the audio is indexed.
    Session.LoadedVideoName = Session.VideoName;
    Session.LoadedAudioName.clear();
    SetButtonsEnabled(MainButtonPanel, false);
    SetButtonsEnabled(ProjectTab, false);
    OpenFiles(false);
    if (Session.VideoOpen) {
        Session.FillFrameIndexTable();
        Session.ShowProjectParameters();
        ProjectTab->ShowParameters(ProjectParameterLabels(), Session.ProjectParameterValues);
        SetCaptionText(Session.Caption);
    }
    SetButtonsEnabled(MainButtonPanel, true);
    SetButtonsEnabled(ProjectTab, true);
    Marks.ProjectSaved = false;
    ProjectTab->btSaveProject->setEnabled(true);
    UpdatePageStates();
}

// Splits a program stream on the worker thread and stores the resulting names in the session. The
// return value tells whether the audio name is worth keeping; btOpenAudioVideoClick clears it on
// false. An error box appears just when no file succeeded and the run left a text.
bool TMainWindow::DemuxProgramStream(const std::string& name)
{
    TProgressPanel* panel = ProjectTab->ProjectProgressPanel;
    panel->ShowProgress();
    TDemuxRequest request;
    request.Files = {name};
    TDemuxRunResult result;
    TDemuxBarsRelay bars(panel);
    // The job captures locals by reference and the result is read right after, so this call must
    // not return before the job has ended.
    RunInBackground([&] { result = RunDemux(request, LogTab, &bars); });
    // Delivers the bar updates still queued for the panel before it is hidden; otherwise they
    // would arrive later and change a display already put away.
    QCoreApplication::sendPostedEvents(panel);
    panel->HideProgress();
    const TEditorFileNames names = EditorNamesAfterDemux(false, false, {}, result);
    Session.VideoName = names.VideoName;
    Session.AudioName = names.AudioName;
    if (result.Succeeded == 0 && !result.FinalText.empty())
        Prompt().Error(result.FinalText);
    return result.LastGaveMpeg2WithAudio;
}

// Indexes on the worker thread, then opens the display and reports errors back here. The outcome
// is left in the session's open flags, which CommonOpeningEnd reads. Video and audio fail
// independently: one can be open without the other.
bool TMainWindow::OpenFiles(bool forceIndex)
{
    (void)forceIndex;   // a valid index file is reused and a stale one rebuilt in every case
    const std::string videoName = Session.VideoName;
    const std::string audioName = Session.AudioName;
    if (videoName.empty() && audioName.empty())
        return false;
    // Must be worked out before the next line clears VideoOpen, or the reuse would never happen.
    const bool reuseVideo = !videoName.empty() && videoName == Session.LoadedVideoName && Session.VideoOpen;
    Session.VideoOpen = Session.AudioOpen = Session.AudioLonger = false;
    Session.Rates.VideoOpen = false;

    TProgressPanel* panel = ProjectTab->ProjectProgressPanel;
    panel->ShowProgress();
    // Both results start as success, so a reused video that skips indexing still takes the success
    // branch below and is opened in the display again.
    int videoResult = VideoAnalysed;
    int audioResult = AudioAnalysed;
    const TParserObserver observer = ObserverFor(panel);
    RunInBackground([&] {
        if (!videoName.empty() && !reuseVideo)
            videoResult = Session.IndexVideo(videoName, observer);
        if (!audioName.empty())
            audioResult = Session.IndexAudio(audioName, observer);
    });
    QCoreApplication::sendPostedEvents(panel);
    panel->HideProgress();
    Session.AudioName = audioName;

    if (!videoName.empty()) {
        if (videoResult == VideoAnalysed) {
            LogTab->WriteLog(MsgFormat("GEN5", videoName) + std::to_string(Session.HeaderList.size()));
            if (Display)
                Display->SetDisplayGeometry(&Session.SequenceHeader, {0, 0, ClientWidth, VideoHeight}, 0);
            // Indexing alone does not make the video open: without a display, or when it refuses
            // the file, the flag stays false and the user gets an error.
            if (Display && Display->OpenVideoFile(videoName)) {
                Session.VideoOpen = true;
                Session.Rates.VideoOpen = true;
            } else {
                Prompt().Error(Msg("ERR6"));
            }
        } else if (videoResult == VideoNotFound) {
            LogTab->ReportError(MsgFormat("ERR7", videoName));
        } else {
            LogTab->ReportError(Msg("ERR3") + Msg("ERR4"));
        }
    }
    if (!audioName.empty()) {
        if (audioResult == AudioAnalysed) {
            Session.AudioOpen = true;
        } else {
            // The session forgets audio that failed, while the local copy still supplies the name
            // for the message.
            Session.AudioName.clear();
            if (audioResult == AudioFileMissing)
                LogTab->ReportError(MsgFormat("ERR7", audioName));
            else if (audioResult == AudioFileUnreadable)
                LogTab->ReportError(Msg("ERR10"));
            else
                LogTab->ReportError(Msg("ERR8"));
        }
    }
    // Audio without video always counts as longer. Otherwise whole frames are compared: 10000 ms
    // at 40 ms a frame gives 250, which is longer than 249 video frames but not than 250. A part
    // frame is cut off, WAV files are left out, and the duration check prevents a division by
    // zero.
    if (!Session.VideoOpen) {
        Session.AudioLonger = Session.AudioOpen;
    } else if (Session.AudioOpen && !IsWavName(audioName) && Session.Rates.FrameDuration > 0) {
        const auto audioFrames = static_cast<int64_t>(Session.AudioDuration / Session.Rates.FrameDuration);
        Session.AudioLonger = audioFrames > Session.FrameCount;
    }
    ProjectTab->btOpenAudio->setEnabled(Session.VideoOpen && !Session.AudioOpen);
    return Session.VideoOpen || Session.AudioOpen;
}

// Brings the window in line with the session's open flags after OpenFiles, for the Open button and
// for drops. It also runs after a failed opening, because the button lock taken by the caller ends
// here.
void TMainWindow::CommonOpeningEnd()
{
    if (!Session.VideoOpen && !Session.AudioOpen)
        Prompt().Error(Msg("PRG8", MsgPlace::Open));
    ShowLogo(!Session.VideoOpen);
    if (Caption->btDVDPlayer->isVisible())
        Caption->btDVDPlayer->setEnabled(true);
    if (Session.VideoOpen) {
        // Once a video has been open, the DVD player is no longer offered.
        Caption->btDVDPlayer->hide();
        Session.FillFrameIndexTable();
        Tables.ChapterRows = Session.FrameIndexTable.Empty() ? 0 : 1;   // the chapter point made at opening
        Session.ShowProjectParameters();
        TrackBar->blockSignals(true);
        // Frames count from 0, so 250 frames give the range 0 to 249; an empty video gives 0 to 0
        // instead of a negative end. With signals blocked, the first picture comes from the single
        // ShowFrame call below.
        TrackBar->setRange(0, static_cast<int>(std::max<int64_t>(0, Session.FrameCount - 1)));
        TrackBar->setValue(0);
        TrackBar->blockSignals(false);
        TrackBar->setEnabled(true);
        ShowFrame(0);
        SetCaptionText(Session.Caption);
    } else if (Session.AudioOpen) {
        Session.Caption = "Framewright - " + fs::path(Session.AudioName).filename().string();
        Session.ShowProjectParameters();
        SetCaptionText(Session.Caption);
    }
    ProjectTab->ShowParameters(ProjectParameterLabels(), Session.ProjectParameterValues);
    SetButtonsEnabled(MainButtonPanel, true);
    SetButtonsEnabled(ProjectTab, true);
    ProjectTab->ProjectProgressPanel->BePatientMessage->hide();
    // These two come after the buttons are given back, since the restored states would otherwise
    // overwrite them.
    ProjectTab->btCheckForCompliance->setEnabled(Session.CheckForComplianceEnabled);
    ProjectTab->btOpenAudio->setEnabled(Session.VideoOpen && !Session.AudioOpen);
    PageControl->setCurrentWidget(ProjectTab);
    UpdatePageStates();
    // Sent last, so that listeners find the controls and the session in their final state.
    emit FilesOpened(Session.VideoOpen || Session.AudioOpen);
}

// Decodes one frame and shows its times, number, type and GOP length. Without an open video, a
// display or an index row for the frame it does nothing, and the previous picture and texts stay.
void TMainWindow::ShowFrame(int64_t frame)
{
    if (!Session.VideoOpen || !Display)
        return;
    const TFrameIndexRow* row = Session.FrameIndexTable.Find(frame);
    if (!row)
        return;
    DecodeFrameAt(*Display, FrameRowsOf(Session.FrameIndexTable), Session.HeaderList, frame);
    const TFrameRateState& rates = Session.Rates;
    TTimeCode tc;
    rates.FramesToTimeCode(frame, tc);
    const QString timeCode = Q(FormatTimeCode(tc, rates.FrameRate));
    QString audioTime;
    // Stays empty without audio. The time is the frame number times the frame duration in
    // milliseconds: frame 250 at 40 ms gives 10000 ms, ten seconds.
    if (Session.AudioOpen)
        audioTime = Q(FormatTimeCode(MillisecondsToTimeCode(static_cast<int64_t>(frame * rates.FrameDuration)),
                                     rates.FrameRate));
    MainStatusPanel->Show(audioTime, QString::number(frame), FrameTypeText(row->FrameType), timeCode);
    ProjectTab->LCDGOPLength->setText(QString::number(row->GOPLength));
}

} // namespace fw
