#pragma once
// The editor session: the one owner of the editor's state for a run, as a thin facade over its
// components, each with its own header and share of the state: the opened media (files, header
// records and lists, frame index table, stream parameters: OpenedMedia.h), the transport
// (timeline, playback, fast and reverse play: Transport.h), the cut editor (CutEditor.h), the
// marker editor (frame markers, chapters, subtitles and the undo stack: MarkerEditor.h), the
// project store (ProjectStore.h), the long-operation runner (OperationRunner.h) and the jacket
// picture (JacketEditor.h). The facade keeps the observers, the services it was given, the
// display and the worker thread, and evaluates the command table (CommandTable.h) after every
// change.
//
// A view binds to it the way a player is driven through a client interface: it calls commands
// (by name, or by their row's id through Run), reads state through the const accessors, and
// repaints on the events of its TSessionObserver; it never polls. Every command returns a
// TCommandResult the caller can show.
//
// Threads: the session lives on one thread, its owner; every command and accessor is called
// there and every event arrives there. Long operations (indexing on open, demultiplexing,
// cutting, the black frame search, transcoding, authoring, saving jacket pictures) run on the
// session's worker thread, one at a time; while one runs, Busy() is true and every command but
// CancelOperation is refused. Their progress and results come back through TOwnerThread::Post.
// Without an owner thread the operations run to their end inside the command that starts them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AudioPlayer.h"
#include "app/CommandTable.h"
#include "app/CutEditor.h"
#include "app/JacketEditor.h"
#include "app/MarkerEditor.h"
#include "app/OpenedMedia.h"
#include "app/OperationRunner.h"
#include "app/ProjectStore.h"
#include "app/RecoveryCopy.h"
#include "app/Transport.h"
#include "app/MarkerWalk.h"
#include "app/OwnerThread.h"
#include "app/SessionEvents.h"
#include "author/DvdExport.h"
#include "core/Outside.h"
#include "edit/CutList.h"
#include "edit/DemuxRun.h"
#include "edit/SanityCheck.h"
#include "edit/SaveEdits.h"
#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"
#include "pictures/VideoTranscode.h"
#include "preview/BlackFrame.h"
#include "preview/Mpeg2Window.h"
#include "preview/Mpeg2decoder.h"
#include "preview/PictureSink.h"
#include "stream/AudioAnalysis.h"
#include "stream/FrameIndexTable.h"
#include "stream/Mpeg2Unit.h"
#include "stream/ProjectParameters.h"
#include "stream/TimeCode.h"

namespace fw {

// What the session is given. Every pointer may be null; the session then uses its own stand-in.
// Whatever is given must outlive the session.
// The frames a frame-exact cut encodes again at the two marks of one cut list row.
struct TEncodedAtCut {
    int64_t AtStart = 0, AtEnd = 0;   // frames
    std::string Frames;               // "5-11, 40"; "-" for none
};

struct TSessionServices {
    // Questions and file choices. Null: every question is answered No, every dialog cancelled.
    // Message boxes do not go here: they arrive as MessageShown events.
    TUserPrompt* Prompt = nullptr;
    // Receives every log line as well (e.g. a log file). The log page binds to LogLineWritten.
    TLog* Log = nullptr;
    // Null: the session loads the decoder module itself when it first opens a video.
    TDecoderApi* Decoder = nullptr;
    // Where the shown pictures go. Null: an in-memory sink.
    TPictureSink* Screen = nullptr;
    // Null: TSilentAudioPlayer.
    TAudioPlayer* AudioPlayer = nullptr;
    // Null: long operations run on the caller's thread inside the command.
    TOwnerThread* Owner = nullptr;
    // The Video Transcoder dialog asked when an MPEG-1 video is opened. Null: the conversion is
    // declined and the video is not opened.
    TTranscoderDialog* Transcoder = nullptr;
    // Delays the writes of the recovery copy (a few seconds after a change). Null: each change
    // is written at once.
    TDelayedTasks* Delays = nullptr;
    // An MPEG-1 video is opened as it is, for reading (frames, indexes, parameters), neither
    // converted nor replaced by an earlier conversion. Editing needs the MPEG-2 conversion.
    bool OpenMpeg1AsIs = false;
    // The video is opened in the display (the decoder module loaded, the first picture decoded)
    // only when a command first needs a picture, not on opening: for callers that mostly read
    // indexes and cut, which never need one.
    bool PicturesOnDemand = false;
    // The codec of frame-exact cuts. Null: the session's own over libav.
    TPictureRecoder* Recoder = nullptr;
};

class TOperationPorts;

class TSettings;
struct TAuthorRequest {
    std::string Target;      // the volume folder; "" asks through the prompt
    std::string Iso;         // "" for no image
    std::string Title;       // "" for the project's (else the video's) name
    bool Overwrite = false;  // an existing volume or image may be replaced
    // Becomes true to stop the run as Cancel does (a signal handler's flag); may be null.
    const std::atomic<bool>* Interrupt = nullptr;
};
// The export's settings as the settings file keeps them: the DVD options' language codes and
// tool folder, the Subtitles options' font size and colour.
TAuthorSettings AuthorSettingsOf(const TSettings& settings);

class TEditorSession {
public:
    explicit TEditorSession(const TSessionServices& services = {});
    // Cancels a running operation and waits for its worker; results not yet applied are dropped.
    ~TEditorSession();
    TEditorSession(const TEditorSession&) = delete;
    TEditorSession& operator=(const TEditorSession&) = delete;

    // Observers are called in the order they subscribed; they must unsubscribe before they die.
    void Subscribe(TSessionObserver* observer);
    void Unsubscribe(TSessionObserver* observer);

    // --- Opened files -------------------------------------------------------------------------
    const std::string& VideoName() const { return Media.Video; }           // full path; "" for none
    const std::string& AudioName() const { return Media.Audio; }
    const std::string& LoadedVideoName() const { return Media.LoadedVideo; } // the video indexed in memory
    const std::string& LoadedAudioName() const { return Media.LoadedAudio; } // MPEG/AC-3 audio in memory
    const TAudioFileEntry& AudioEntry() const { return Media.AudioFile; }
    bool VideoOpen() const { return Media.IsVideoOpen; }     // indexed and open in the display
    bool AudioOpen() const { return Media.IsAudioOpen; }     // open in the audio player
    bool AudioLonger() const { return Media.IsAudioLonger; } // the timeline follows the audio
    int64_t FrameCount() const { return Media.Frames; }
    int32_t AudioDuration() const { return Media.AudioMs; } // milliseconds
    const std::string& Caption() const { return Media.WindowCaption; }
    // The caption's DVD player button is shown: at the start and after New Project, not after
    // an opening.
    bool DvdPlayerOffered() const { return Media.DvdPlayerOffered; }

    // Header records and lists of the open video and audio; replaced on every opening.
    const TSequenceHeader& SequenceHeader() const { return Media.Sequence; }
    const TGOPHeader& GopHeader() const { return Media.Gop; }
    const TFrameHeader& FrameHeader() const { return Media.Picture; }
    const THeaderList& HeaderList() const { return Media.Headers; }
    const TFrameList& FrameList() const { return Media.FrameEntries; }
    const TAudioHeader& AudioHeader() const { return Media.AudioHead; }
    const TAudioFrameList& AudioFrameList() const { return Media.AudioFrames; }
    const TWAVFile& WavFile() const { return Media.Wav; }
    // IsMpeg2, OpenGopCount and WarningFlags: bits only accumulate until a new project.
    const TVideoStreamFlags& VideoFlags() const { return Media.Flags; }
    TWarningFlags WarningFlags() const { return Media.Flags.WarningFlags; }
    const TFrameRateState& Rates() const { return Media.RateState; }

    // --- Frame index table and stream parameters ----------------------------------------------
    const TFrameIndexTable& FrameIndexTable() const { return Media.IndexTable; }
    int GopCount() const { return Media.Gops; }
    int ShortGopCount() const { return Media.ShortGops; }
    int LongGopCount() const { return Media.LongGops; }
    int FirstGopLength() const { return Media.FirstGop; }
    int64_t FirstIFrame() const { return Media.FirstI; }
    int64_t LastIFrame() const { return Media.LastI; }
    const TProjectParameterRows& ProjectParameterValues() const { return Media.ParameterValues; } // rows 1 to 25
    // The "Sanity" check is offered: the first I-frame is not frame 0 or a warning bit is set.
    bool CheckForComplianceEnabled() const { return Media.ComplianceCheck; }
    // The findings the "Sanity" check lists now.
    std::vector<TSanityFinding> CheckForCompliance() const;
    // The Sanity dialog's list of findings takes the focus and a selection: there is a finding.
    static bool ComplianceListEnabled(const std::vector<TSanityFinding>& findings) { return !findings.empty(); }

    // --- Timeline and display -----------------------------------------------------------------
    int64_t TimelinePosition() const { return Transport.Position; }
    int64_t LastFrame() const { return Transport.TimelineEnd; }   // 2147483647 while nothing is open
    // The frame the display shows; while an operation runs, the frame shown when it started.
    int64_t CurrentFrame() const;
    // The frame display: the last picture, its size and where it is drawn.
    const TMpeg2Window& Display() const { return *Window; }
    // The picture of the frame shown (Display's LastPicture); with PicturesOnDemand it is decoded
    // here when nothing was shown yet. Empty when there is none.
    const TPicture& ShownPicture();
    const TAudioPlayer& AudioPlayer() const { return *Player; }

    // --- Tables -------------------------------------------------------------------------------
    const TFrameControl& FrameControl() const { return MarkerEditor.Markers; }
    const TCutList& CutTable() const { return *CutEditor.Cuts; }
    const TChapterTable& ChapterTable() const { return *MarkerEditor.ChapterList; }
    const TSubTitleTable& SubTitleTable() const { return *MarkerEditor.SubtitleList; }
    int64_t ChapterCount() const { return MarkerEditor.ChapterList->RowCount(); }
    int64_t SubtitleCount() const { return MarkerEditor.SubtitleList->RowCount(); }
    TModifiedMarks ModifiedMarks() const;
    bool ProjectSaved() const { return ProjectStore.IsProjectSaved; }
    const TEditOptions& EditOptions() const { return CutEditor.Cuts->Options; }
    // With CutExactFrames, per row of the cut list what its two marks will have encoded again;
    // otherwise empty.
    std::vector<TEncodedAtCut> EncodedAtCuts() const;

    // --- Commands and long operations ---------------------------------------------------------
    const TCommandStates& CommandStates() const { return States; }
    // Runs the command of the table's row id as a click on its button would: refused (nothing
    // done) while the command is off, or when its row runs nothing of its own.
    TCommandResult Run(TCommandId id);
    // Why the command of row id cannot run now, as the user is told it when a key asks for it
    // while it is off (a cut mark on a picture it may not go on); "" when there is nothing to
    // tell.
    std::string RefusalReason(TCommandId id) const;
    bool Busy() const { return Operations.Running.has_value(); }
    std::optional<TLongOperationKind> RunningOperation() const { return Operations.Running; }
    // A cancel was asked of the running operation (it still runs until its next step).
    bool CancelAsked() const { return Operations.CancelAsked(); }
    // The running operation waits for the user in a window of an outside program (the encoder
    // opening an MPEG-1 conversion for its settings): the window steps aside until it ends, so
    // that nothing of ours covers it. Known from the operation's OperationStarted on.
    bool OutsideWindowOpen() const { return Operations.Running.has_value() && Operations.OutsideWindow; }
    // Results of the last finished operations of each kind.
    const TSaveOutcome& LastSave() const { return CutEditor.SaveResult; }
    const TDemuxRunResult& LastDemux() const { return Operations.DemuxResult; }
    const TBlackSearchResult& LastBlackSearch() const { return Operations.BlackResult; }
    // The segments of the last save as the engines settled them, and its output names.
    const TCuttingPoints& LastSavedSegments() const { return CutEditor.SavedSegments; }
    // The pictures the last save encoded again at its joins (frame-exact cuts only).
    const std::vector<TRecodedJoin>& LastRecodedJoins() const { return CutEditor.SavedJoins; }
    const std::string& LastVideoOutput() const { return CutEditor.SavedVideo; }
    const std::string& LastAudioOutput() const { return CutEditor.SavedAudio; }
    // The video's index was read from its index file rather than built by the last opening.
    bool VideoIndexReused() const { return Media.IndexReused; }
    // The same for the MPEG audio or AC-3 file (a WAV file has no index).
    bool AudioIndexReused() const { return Media.AudioReused; }
    // errno of the reason the last opening could not keep the index it built (a read-only
    // folder, a full disk); 0 when it was written or reused.
    int VideoIndexWriteError() const { return Media.IndexError; }
    int AudioIndexWriteError() const { return Media.AudioIndexError; }

    // --- File commands ------------------------------------------------------------------------
    // The Open command with a chosen file: a video elementary stream with the given audio (or,
    // when audio is "", the audio file of the same name), or a program stream, demultiplexed
    // first. Playback stops first; asks before unsaved work is dropped; a file that cannot be
    // read or is shorter than a start code is refused with the reason, the open files kept.
    // Indexing runs as a long operation; the files are open when it finishes (FilesOpened,
    // OperationFinished with the result to show).
    // confirmed: ConfirmOpening was asked (and answered Yes) before the file was chosen.
    TCommandResult OpenFiles(const std::string& fileName, const std::string& audioName = {}, bool confirmed = false);
    // The Open button's questions, asked before its file dialog: unsaved work ("ProjErr5"), then
    // cut points that went into no file ("WarnUser7"). False to end the command there.
    bool ConfirmOpening();
    // Files dropped on the window (or handed over on a later start), in the order given: the
    // first video (or program stream) and the first audio are taken; a drop without a video does
    // nothing, and one whose only video cannot be read is refused with the reason. Playback stops
    // first, and the Open command's question about unsaved work is asked (No keeps everything).
    TCommandResult OpenDroppedFiles(const std::vector<std::string>& fileNames);
    // Adds an audio file to the open video. The chapter, subtitle and cut tables are emptied and
    // the project becomes unsaved.
    TCommandResult OpenAudio(const std::string& audioName);
    // New project: closes the display and the audio, forgets the files and empties the tables;
    // the log starts again (NewProjectStarted).
    TCommandResult CloseFiles();
    // The closing question about unsaved work; true when the window may close.
    bool ConfirmClose();
    // Reads the index again (--rebuild of the command line): the next opening of the same video
    // or audio scans the stream instead of reading its index file.
    void RebuildIndexOnNextOpen() { Media.RebuildNext = true; }
    // The encoder program that converts an opened MPEG-1 video to MPEG-2 (TMPEGEncPath); ""
    // means our own beside the executable. The conversion runs as a long operation of its own
    // (Transcoding, cancellable, leaving no partial file); its MPEG-2 result is then opened.
    void SetEncoderPath(const std::string& path);
    const std::string& EncoderPath() const { return Media.Encoder; }
    // The fixed frame rate option (SessionOptions.cpp): while use is on, every time code is
    // converted at the fixed rate of itemIndex (0..4: 23.976, 24, 25, 29.97, 30; another index
    // keeps the rate chosen before) instead of the stream's own. Takes effect at once on every
    // later conversion and display (a FrameShown for the shown frame); the frame duration and the
    // GOP limits keep the values of the last opening until the next.
    void SetFixedFrameRate(bool use, int itemIndex);

    // --- Navigation ---------------------------------------------------------------------------
    // Moves the timeline to frame (limited to 0..LastFrame) and shows it.
    TCommandResult SetTimelinePosition(int64_t frame);
    TCommandResult StepForward();
    TCommandResult StepBack();
    TCommandResult IFrameStepForward();   // to the next I-frame after the timeline position
    TCommandResult IFrameStepBack();      // to the I-frame before it
    TCommandResult GoToNearestIFrame();
    TCommandResult GoToFirstFrame();
    TCommandResult GoToLastFrame();
    // To the pending start (end) mark, else the start (end) of the marker on the shown frame.
    TCommandResult GoToStartFrame();
    TCommandResult GoToEndFrame();
    // The video area the picture is fitted into (client coordinates of the window).
    void SetVideoArea(const TDisplayRect& area);
    // Draws the last picture again (the display widget's paint).
    void RedrawFrame();

    // --- Playback -----------------------------------------------------------------------------
    // Normal playback from the shown frame: the audio plays and the view calls PlaybackTick every
    // PlaybackInterval() ms; the video follows the audio position (without audio, one picture per
    // tick). The editing commands are off until Stop.
    TCommandResult Play();
    // Fast forward through the I-frames at speed 2, 4, 8, 16 or 32 (StepPlayTick every
    // StepPlayInterval() ms); nothing when the shown frame is the last I-frame. Silent.
    TCommandResult FastPlay(int speed);
    // One frame back per tick down to frame 0; nothing at frame 0. Silent.
    TCommandResult ReversePlay();
    // Ends any playback; the timeline goes to the shown frame.
    TCommandResult Stop();
    // Goes back to frame 0 (false: the last frame), stopping playback and the audio; the
    // picture stands as stopped, and the chapter, subtitle and cut tables go to their first rows
    // (to the rows at the last frame).
    TCommandResult Rewind(bool toStart = true);
    // The window goes out of sight (rolled up): any playback stops, and ResumeHeldPlayback
    // starts normal playback again when it had been running.
    void HoldPlayback();
    void ResumeHeldPlayback();
    bool PlaybackHeld() const { return Transport.Held; }
    // Another page may be shown: not while fast play runs.
    bool PageChangeAllowed() const { return Transport.Mode != TPlayMode::Fast; }
    void PlaybackTick();
    void StepPlayTick();
    int PlaybackInterval() const;   // ms, 1000 / frame rate rounded
    int StepPlayInterval() const;   // ms for the running fast or reverse play
    TPlayMode PlayMode() const { return Transport.Mode; }
    // The frame the go-to-time dialog's time names (h, m, s at the frame rate); -1 when that lies
    // at or beyond the last frame.
    int64_t FrameOfTime(int hours, int minutes, int seconds) const;
    // Closes the audio and opens the project's audio file again in the (newly chosen) player;
    // the timeline goes to frame 0.
    TCommandResult ReopenAudio();
    // Changes the audio player's back end: playback stops, the audio is opened again in the new
    // one (ReopenAudio). Refused while a long operation runs (an opening hands its audio to the
    // player it started with).
    TCommandResult SelectAudioBackEnd(TAudioBackEnd backEnd);
    TAudioBackEnd AudioBackEnd() const { return Player->BackEnd(); }

    // --- Cut list -----------------------------------------------------------------------------
    // Edit mode and cutting options; the mode cannot change while cut sequences exist.
    TCommandResult SetEditOptions(const TEditOptions& options);
    TCommandResult MarkCutStart();             // on the shown frame
    TCommandResult MarkCutStartAtFirstFrame(); // the start mark on frame 0
    TCommandResult MarkCutEnd();
    // Goes to the last frame, marks it as the end and saves the sequence when a start is set.
    TCommandResult MarkCutEndAtLastFrame();
    // Posts the pending sequence as a cut table row; undoable.
    TCommandResult SaveCut();
    TCommandResult CancelCut();
    // Selects the cut of that number (from 1, in FrameStart order).
    TCommandResult SelectCut(int number);
    // Deletes the current cut; undoable.
    TCommandResult DeleteCut();
    // Goes to the start of the current cut.
    TCommandResult GoToSelectedCut();
    // Swaps the current cut's CutOrder with the next row's (the written order stays FrameStart's).
    TCommandResult MoveCutUp();
    TCommandResult MoveCutDown();
    // Asks for the extra audio file cut with the same segments (ExtraAudioFileName).
    TCommandResult ChooseExtraAudioFile();
    // Writes the edited video (and audio) after asking for the output name through the prompt.
    // The engines run as a long operation; afterwards the sources (or, with OpenPostEdit, the
    // edited files) are opened again. A cancelled run leaves no output behind.
    TCommandResult SaveEdits();

    // --- Tools --------------------------------------------------------------------------------
    // Demultiplexes program streams; opens nothing. A long operation (results in LastDemux()).
    TCommandResult Demultiplex(const TDemuxRequest& request);
    // One source demultiplexed as the user has it, opening nothing: a DVD (its folder, its
    // VIDEO_TS folder or VIDEO_TS.IFO) goes through DemultiplexDvdTitle; any other file has its
    // outputs named in the save dialog and, when it holds several audio streams, the one to take
    // chosen (ChooseSourceAudio). A long operation (results in LastDemux()).
    TCommandResult DemultiplexSource(const std::string& fileName);
    // A title of the DVD chosen from its list (and its audio stream when several), the outputs
    // named in the save dialog, the title demultiplexed whole.
    TCommandResult DemultiplexDvdTitle(const std::string& volume);
    // VIDEO_TS.IFO of a DVD given as that file, its VIDEO_TS folder or the folder holding that;
    // "" for anything else.
    static std::string DvdVolumeOf(const std::string& path);
    // A transport stream or program stream with several audio streams: the user chooses one
    // from the list of its first megabytes; audio gets its track number (transport stream) or
    // stream id (program stream). Nothing is asked, and audio stays empty (the default), with
    // fewer than two. False when the user cancelled.
    bool ChooseSourceAudio(const std::string& fileName, std::vector<int32_t>& audio);
    // The save dialog for the elementary files of one program stream, in the interface language,
    // proposing the stream's name without extension; the output base is the chosen name without
    // its extension (ElementaryOutputBase).
    static TUserPrompt::TFileChoice ElementaryFilesChoice(const std::string& programStream);
    static std::string ElementaryOutputBase(const std::string& chosen);
    // From the shown frame to the next black frame, or, after a search that found one (or with
    // endOfStretch), to the end of the black stretch; a long operation that moves the timeline
    // to the frame found (LastBlackSearch()).
    TCommandResult FindBlackFrame(const TBlackFrameSettings& settings = {}, bool endOfStretch = false);
    // Saves the shown frame as a JPEG: sizeOption 0 full, 1 half, 2 quarter, 3 eighth; filter
    // as pictures/ImageResize.h.
    TCommandResult CaptureFrame(const std::string& fileName, int sizeOption = 0, int filter = -1);
    // Asks the running operation to stop; it stops between two steps.
    void CancelOperation();
    // What the next FindBlackFrame looks for: true, the end of the black stretch it stands in.
    // Moving to frame 0 or the last frame, or opening a video, sets it back to false.
    bool LookingForEndOfBlack() const { return Window->LastBlackResult; }
    void SetLookForEndOfBlack(bool endOfStretch);
    // The brightness figures of the picture shown; none without a picture.
    std::optional<TBrightness> MeasureShownFrame(const TBlackFrameSettings& settings) const;
    // The marker indicator at the shown frame (kind and record number).
    TMarkerIndication MarkerIndication() const;
    // The markers as the timeline shows them (TimelineMarks of the frame marker table).
    std::vector<TTimelineMark> TimelineMarks() const { return fw::TimelineMarks(MarkerEditor.Markers); }
    // The frame a click on the timeline at frame goes to, the one its hover preview shows: the
    // I-frame at or before frame (decoding starts there, and it is what a preview can show at
    // once); frame itself before the first I-frame or without a video.
    int64_t ScrubFrame(int64_t frame) const;

    // --- Chapters (SessionMarkers.cpp) ---------------------------------------------------------
    // Every chapter and subtitle command works at the shown frame, is refused while an operation
    // or playback runs, reports table changes as TableChanged events and makes one undo step.
    const TMarkerOptions& MarkerOptions() const { return MarkerEditor.Options; }
    TCommandResult SetMarkerOptions(const TMarkerOptions& options);
    // What the Chapters page offers now.
    TChapterControls ChapterControls() const;
    TCommandResult AddChapter();
    // Up to count - 1 chapters at even steps (count at most ChapterTable().AutoChapterLimit()).
    TCommandResult AddAutoChapters(int count);
    TCommandResult SelectChapter(int number);   // from 1
    // Selects the chapter and goes to its frame (a click on its row).
    TCommandResult ShowChapter(int number);
    TCommandResult DeleteChapter();            // the selected one
    TCommandResult GoToPreviousChapter();
    TCommandResult GoToNextChapter();
    TCommandResult GoToChapterPosition();
    TCommandResult GoToChapterAfter();         // the first chapter after the shown frame
    TCommandResult GoToChapterBefore();
    TCommandResult ImportChapterList(const std::string& fileName);
    // The list and, when the options ask for them, the chapter pictures beside it.
    TCommandResult SaveChapterList(const std::string& fileName);
    // What the last SaveChapterList wrote (pictures, shift).
    const TChapterListSaved& LastChapterList() const { return MarkerEditor.ChapterListSaved; }
    TCommandResult SaveChapterPicture(const std::string& fileName);

    // --- Subtitles (SessionMarkers.cpp) --------------------------------------------------------
    TSubtitleControls SubtitleControls() const;
    // The text over the picture for the shown frame.
    TSubtitleOverlay SubtitleOverlay() const;
    // Refusals come back as the result's message (a "SubErr" text).
    TCommandResult MarkSubtitleStart();
    TCommandResult MarkSubtitleEnd();
    TCommandResult QuickSubtitleEnd(int tenths);   // the duration menu: tenths of a second
    TCommandResult AddEditSubtitleText();
    // Refused (nothing changed) when no subtitle is open or the text is over 80 characters.
    TCommandResult SetSubtitleText(int language, const std::string& text);
    TCommandResult SaveSubtitle();
    TCommandResult CancelSubtitle();
    TCommandResult EditSubtitle();        // the selected one
    TCommandResult DeleteSubtitle();      // the selected one
    TCommandResult SelectSubtitle(int number);
    // Replaces the subtitles by an SRT file (and its second-language partner: companion, else the
    // paired file beside it), asking first when subtitles exist.
    TCommandResult OpenSubtitleFile(const std::string& fileName, const std::string& companion = {});
    // What the last OpenSubtitleFile read (companion used, entries left out).
    const TSubtitleImport& LastSubtitleImport() const { return MarkerEditor.SubtitleImport; }
    TCommandResult SaveSubtitleFile(int language, const std::string& fileName);

    // --- Project files (SessionMarkers.cpp) ----------------------------------------------------
    // New Project with its questions about unsaved work.
    TCommandResult NewProjectCommand();
    // Open Existing Project with its questions; the files are opened as a long operation and the
    // project's rows are put back when it finishes. An empty name asks through the prompt.
    TCommandResult OpenProject(const std::string& fileName = {});
    // Save Project; an empty name asks through the prompt (proposing the video's name). The files
    // are written under a temporary name and renamed.
    TCommandResult SaveProject(const std::string& fileName = {});
    const std::string& ProjectName() const { return ProjectStore.ProjectFile; }
    // The window shows the Project page: Save Project is offered again when a table is marked 1,
    // besides while the project is unsaved. A table's mark alone offers it only from here on, up
    // to the next save, opening or New Project.
    TCommandResult ProjectPageSelected();

    // --- Recovery copy (SessionRecovery.cpp) ---------------------------------------------------
    // While the open project holds unsaved work (its chapters, subtitles, cuts or files differ
    // from what it was last saved or opened with), a copy of it is kept in fileName, written whole at most once per
    // RecoveryDelayMs after a change, and removed once nothing is unsaved (saved, New Project,
    // closed). "" keeps none. A copy already in fileName (left by a run that did not end) is kept
    // until OfferRecovery has asked about it.
    static constexpr int RecoveryDelayMs = 3000;
    void SetRecoveryFile(const std::string& fileName);
    // Asks whether to recover the copy a run left ("REC1", with its time and video): Yes opens it
    // as an unsaved project without a file name (Save Project asks where to save it), as Open
    // Project opens a project; No removes it. Nothing is asked without a copy; a damaged copy is
    // logged and removed. From here on the copy follows the project.
    TCommandResult OfferRecovery();
    // The program ends by the user's choice (the closing question answered): the copy goes, and
    // nothing is written any more.
    void EndCleanly();
    // A change waits to be written to the copy.
    bool RecoveryWritePending() const { return ProjectStore.RecoveryScheduled; }

    // --- DVD export (SessionAuthor.cpp) --------------------------------------------------------
    // The languages, subtitle look and tool folder of the export (kept by the settings).
    void SetAuthorSettings(const TAuthorSettings& settings) { Authoring = settings; }
    const TAuthorSettings& AuthorSettings() const { return Authoring; }
    // Authors a DVD volume of the open video and audio with the chapter points and the subtitles
    // of both languages, as a long operation (Authoring) with progress and cancel; the jacket
    // pictures of a JACKET_P folder beside the project (else beside the video) go with it. With
    // cut sequences the edited files are cut into the work folder first, as Save Output Files
    // would write them, and each kept part starts a chapter. On success the volume becomes the
    // newest compilation the DVD player opens (PathOut).
    TCommandResult AuthorDvd(const TAuthorRequest& request = {});
    const TAuthorResult& LastAuthoring() const { return Operations.AuthorResult; }

    // --- Jacket picture (SessionJacket.cpp) ----------------------------------------------------
    // The still of the DVD jacket; empty until one is taken.
    const TBitmap24& JacketPicture() const { return Jacket.Picture(); }
    // A picture the view has read (from any picture file it reads) becomes the jacket picture.
    // Refused while busy and for an empty picture.
    TCommandResult SetJacketPicture(TBitmap24 picture);
    // The frame shown (the middle 4:3 of a 16:9 picture) becomes the jacket picture; refused
    // without a decoded picture.
    TCommandResult CaptureJacketPicture();
    // Saves the jacket picture's files below request.Folder as a long operation (JacketSaving)
    // with progress (each file's name as the caption, its size as the detail) and cancel; a
    // cancelled save leaves none of its files. Without the encoder program the files are made as
    // bitmaps and the user is told why first. Results in LastJacketSave().
    TCommandResult SaveJacketPictures(const TJacketRequest& request);
    const TJacketSaveResult& LastJacketSave() const { return Jacket.LastSave(); }

    // --- Undo ---------------------------------------------------------------------------------
    // Every change to the chapter, subtitle, cut and marker tables can be undone and redone; the
    // tables, the marker rows and the modified marks come back as they were.
    // Each logs the step's name ("Undone: Add chapter 00:00:04:00").
    TCommandResult Undo();
    TCommandResult Redo();
    // Edits made between these two are one undo step (a command repeated over every row), named
    // by what they changed together ("Delete chapters (12)"). They nest; the outermost pair counts.
    void BeginUndoGroup() { ++UndoGroupDepth; }
    void EndUndoGroup();
    // The names of the steps Undo and Redo would take now ("Delete cut 3"); "" when none.
    std::string UndoStepName() const { return MarkerEditor.UndoName(); }
    std::string RedoStepName() const { return MarkerEditor.RedoName(); }

private:
    class TSessionLog;
    class TSessionPrompt;
    struct TOpenJob;

    // Opening.
    // demuxFirst: video is a program stream, demultiplexed to demuxBase first (its outputs open).
    TCommandResult StartOpen(std::string video, std::string audio, bool forceIndex, bool demuxFirst,
                             bool keepProjectSaved, std::string demuxBase = {});
    // The program stream's outputs are named in the save dialog first; cancelled there, nothing opens.
    TCommandResult OpenProgramStream(const std::string& programStream, bool keepProjectSaved);
    // fileName is a transport stream (ChooseSourceAudio has looked): when its program has several
    // audio streams, the user chooses one. False when the user cancelled; audio is then left empty.
    bool ChooseTransportAudio(const std::string& fileName, std::vector<int32_t>& audio);
    // A DVD volume (its VIDEO_TS.IFO): the user chooses a title (and an audio stream when it has
    // several) and names the outputs; the title is demultiplexed whole and opened, its chapters
    // as the chapter list.
    TCommandResult OpenDvdTitle(const std::string& volume);
    // A DVD title as the user chose it from the volume's list (each title's length, chapters,
    // audio streams and languages), with its audio stream when it has several; Proposed is the
    // name the save dialog offers. Failed (with the reason, or none when the user cancelled)
    // when nothing was chosen.
    struct TDvdTitleChoice {
        int Title = 0;
        std::vector<int32_t> Audio;
        std::vector<int64_t> Chapters;
        std::string Proposed;
    };
    TCommandResult ChooseDvdTitle(const std::string& volume, TDvdTitleChoice& choice);
    // The title as ChooseDvdTitle has it, then the base name of its elementary files, asked of the
    // user; failed when either is declined.
    TCommandResult ChooseDvdTitleOutput(const std::string& volumePath, TDvdTitleChoice& title, std::string& outputBase);
    // On the worker: the title's demultiplexing, reported as a run of one file.
    static TDemuxRunResult RunDvdTitleDemux(const std::string& volume, int title, const TDemuxRequest& request,
                                            TLog* log, TDemuxObserver* observer);
    void ImportTitleChapters(const std::vector<int64_t>& frames);
    void ApplyOpen(TOpenJob& job);
    // On the worker, after the audio was analysed: the player's slow half of opening it.
    void PrepareAudioPlayer(const TOpenJob& job);
    // After indexing: an MPEG-1 video goes through the transcoder dialog and the encoder, then its
    // MPEG-2 result is opened. False when the video needs no conversion.
    bool DetourMpeg1(const std::shared_ptr<TOpenJob>& job, bool keepProjectSaved);
    // An MPEG-1 video that is not converted: nothing is open and the operation kind ends with
    // result (its message is logged as an error as well).
    void FailMpeg1(TLongOperationKind kind, const TCommandResult& result);
    // New project, then the files read for it on the worker (the edited ones or the sources).
    void ReopenAfterSave(TOpenJob& job);
    // A cut list command that changes no rows, with the busy test and the states after it.
    TCommandResult OnCutList(void (TCutList::*command)());
    // A change of CutOrder as one undo step.
    TCommandResult MoveCut(void (TCutList::*move)());
    // TableChanged for the cut list and the markers when the cut rows changed in number.
    bool NotifyCutsChanged(size_t rowsBefore);
    // The Open command's question before unsaved work is dropped; true to go on.
    bool ConfirmDroppingWork();
    // A new project: the log starts again (NewProjectStarted), then ResetEditor.
    void NewProject();
    // Closes the files and empties the tables (FilesClosed) without starting a new project, as
    // the reopening after a save does when it opens the sources again.
    void ResetEditor();
    void FillFrameIndexTable();
    void ShowProjectParameters();
    void UpdateTimelineLength();
    bool EnsureDisplay();
    // Opens a display whose opening waits for a picture (PicturesOnDemand) at the timeline's
    // position; true when none waits or the picture is shown.
    bool ShowWaitingPicture();

    // Timeline.
    void SetLastFrame(int64_t frame);
    // SetTimelinePosition without the busy test, for the results of operations.
    void MoveTimeline(int64_t frame);
    void ShowTimelineFrame(int64_t frame);
    // Playback.
    bool StartPlayMode(TPlayMode mode);
    void EndPlayMode();

    // Undo.
    TTableSnapshot Snapshot() const;
    TCommandResult StepBetween(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to, const char* logKey);
    void Restore(const TTableSnapshot& s);
    // before becomes the newest undo step, named by what changed from it to now; inside an undo
    // group only the group's first before is kept, for its end.
    void PushUndoStep(TTableSnapshot before);
    int UndoGroupDepth = 0;
    std::unique_ptr<TTableSnapshot> UndoGroupBefore;
    // Runs a change of the tables as one undo step; change returns true when it changed something.
    TCommandResult ChangeTables(const std::function<bool()>& change);

    // Chapters, subtitles and projects.
    class TProjectHostPort;
    void WireMarkerTables();
    // The tables after opening a video: emptied, the automatic chapters made.
    void ResetMarkerTables(bool openingChapters);
    // Runs a chapter or subtitle command: refused while busy or playing; one undo step when the
    // tables changed; the events for the tables; the result (with a refusal's message).
    TCommandResult OnMarkers(const std::function<bool()>& command);
    // OnMarkers for a command that reads or writes a file: a file error is logged and becomes
    // the result's message.
    TCommandResult OnMarkerFile(const std::function<bool()>& command);
    // The result of a marker or project command: the texts its tables told, else error.
    TCommandResult MarkerResult(bool ok, const std::string& error = {});
    std::string SubtitleFileName(int language) const;
    void NotifyMarkerTables();
    void ApplyPendingProject();
    // The pages' controls as they would be with the page enabled (page) or not.
    TChapterControls ChapterControlsOn(bool page) const;
    TSubtitleControls SubtitleControlsOn(bool page) const;
    // Fills the Chapters and Subtitles pages' controls of s (its page flags already set).
    void MarkerCommandStates(TCommandStates& s, const TCommandContext& c) const;
    // Puts the chapter, subtitle or cut table's cursor on the marker covering frame, telling the
    // table that moved.
    void FollowMarkers(int64_t frame);

    // Events.
    void NotifyTables(TSessionTable table, int64_t first = -1, int64_t last = -1);
    void NotifyMarks();
    // What the command table's rules read now.
    TCommandContext CommandContext() const;
    // The command table evaluated; CommandStatesChanged when a state changed.
    void RefreshCommandStates();
    // After every change: the recovery copy is scheduled, written or removed as the work stands.
    void NoteForRecovery();
    void WriteRecoveryNow();
    // Removes the copy written (if any) and forgets what it held.
    void DropRecoveryCopy();
    // The copy's content for the work now ("" without a video); the position is left out so that
    // moving through the video writes nothing.
    std::string RecoveryContent() const;
    // RecoveryContent when it differs from the saved state, else "".
    std::string UnsavedRecoveryContent();
    // The project was saved or opened (saved) or recovered (not saved): the state it is compared with.
    void SetRecoveryBaseline(bool saved);
    void ShowMessage(TMessageKind kind, const std::string& text);
    void Emit(const std::function<void(TSessionObserver&)>& f);
    TCommandResult Refuse() const;

    // The open files and their tables as the cutting engines read them; the tables stay the
    // session's, so they must stand still while the source is in use.
    std::shared_ptr<TEditSource> MakeEditSource() const;

    // Long operations.
    // Starts a demultiplexing run (run, on the worker) whose outcome becomes DemuxResult.
    TCommandResult StartDemux(
        std::function<TDemuxRunResult(TLog* log, TDemuxObserver* observer)> run);
    // Where the ports of an operation deliver: the session's messages, log and progress events.
    TPortSinks PortSinks();
    // The runner's, for the operations' commands. Ports for an operation; with current they
    // become the running operation's (cancel goes there).
    std::shared_ptr<TOperationPorts> MakePorts(TLongOperationKind kind, bool current = true);
    bool StartOperation(TLongOperationKind kind, std::function<void()> onWorker,
                        std::function<void()> onOwner);
    void FinishOperation(TLongOperationKind kind, const TCommandResult& result);
    // What a command that started an operation returns: "started", or without an owner thread
    // the result of the operation that already ran.
    TCommandResult Started() const;

    // The facade's own: the observers, the services and their stand-ins, the display, the worker.
    std::vector<TSessionObserver*> Observers;
    TSessionServices Services;
    std::unique_ptr<TLog> LogPort;              // a TSessionLog
    std::unique_ptr<TUserPrompt> PromptPort;    // a TSessionPrompt
    std::unique_ptr<TMpeg2Decoder> OwnDecoder;
    std::unique_ptr<TPictureRecoder> OwnRecoder;
    TPictureRecoder* Recoder = nullptr;
    std::unique_ptr<TMemoryPictureSink> OwnScreen;
    std::unique_ptr<TSilentAudioPlayer> OwnPlayer;
    TDecoderApi* Decoder = nullptr;
    TAudioPlayer* Player = nullptr;
    std::unique_ptr<TMpeg2Window> Window;
    std::unique_ptr<TOperationWorker> Worker;
    std::unique_ptr<TProjectHostPort> ProjectHost;
    TCommandStates States;
    TAuthorSettings Authoring;

    // The components, each with its share of the state.
    TOpenedMedia Media;
    TTransport Transport;
    TCutEditor CutEditor;
    TMarkerEditor MarkerEditor;
    TProjectStore ProjectStore;
    TOperationRunner Operations;
    TJacketEditor Jacket;
};

} // namespace fw
