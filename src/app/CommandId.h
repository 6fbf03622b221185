#pragma once
// The ids of the editor's commands. Each names one row of the command table (app/CommandTable.h)
// and one enabled state in TCommandStates; the rows are kept in this order.

#include <cstddef>

namespace fw {

enum class TCommandId : int {
    // Project page.
    OpenFiles, OpenAudio, NewProject, OpenProject, SaveProject, Exit, Demultiplex, CheckForCompliance,
    AuthorDvd, ShowGopLength,
    // Pages and the scrub bar.
    ChaptersPage, SubtitlesPage, EditsPage, ScrubBar, GoToFrame,
    // Transport row.
    Rewind, StepBack, IFrameStepBack, Play, StepForward, IFrameStepForward, GoToLastFrame, FindBlackFrame,
    GoToStartFrame, GoToEndFrame, CaptureFrame, ScreenCapture, Stop, FastPlay, ReversePlay, CancelOperation,
    // Edits page.
    MarkCutStart, MarkCutEnd, MarkCutEndAtLastFrame, SaveCut, CancelCut, DeleteCut, MoveCutUp, MoveCutDown,
    ChooseExtraAudioFile, SaveEdits, ChangeEditMode, ChangeCutMarkRule,
    // Chapters and Subtitles pages.
    AddChapter, OpenSubtitles, SubtitleLanguage1, SubtitleLanguage2, TypeSubtitleText,
    // Undo stack.
    Undo, Redo,
    // Options: the brightness measure of the black frame options, the audio back end.
    MeasureBrightness, ChooseAudioBackEnd,
    // Jacket page.
    LoadJacketPicture, CaptureJacketPicture, SaveJacketPictures,
    // The right button on Rewind: to the last frame, stopped.
    RewindToEnd,
};

// How many commands there are: one past the last id above.
inline constexpr std::size_t CommandCount = static_cast<std::size_t>(TCommandId::RewindToEnd) + 1;

} // namespace fw
