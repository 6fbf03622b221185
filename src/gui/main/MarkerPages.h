#pragma once
// Binds the Chapters and Subtitles pages and the subtitle text over the picture to the editor
// session: the buttons run the session's commands, the grids and the
// enabled states are redrawn from the session's events. Nothing here decides a rule; the
// session computes what each button may do.

#include <QObject>
#include <functional>

#include "app/EditorSession.h"

namespace fw {

class TChapterOptionsPage;
class TChapterPage;
class TDisplayArea;
class TSubtitleOptionsPage;
class TProjectPage;
class TSubtitlePage;

class TMarkerPages final : public QObject, private TSessionObserver {
    Q_OBJECT
public:
    // dialogs gives the file dialogs; show presents a command's result (its message, when it has
    // one). Everything given must outlive the binding.
    TMarkerPages(TEditorSession& session, TChapterPage& chapters, TSubtitlePage& subtitles, TProjectPage& project,
                 TDisplayArea& display, std::function<TUserPrompt&()> dialogs,
                 std::function<void(const TCommandResult&)> show, QObject* parent = nullptr);
    ~TMarkerPages() override;

    // Takes the chapter and subtitle options from their pages now and whenever they change.
    void BindOptions(TChapterOptionsPage& chapters, TSubtitleOptionsPage& subtitles);

    // A marker or project command's result shown, the pages drawn again.
    void Present(const TCommandResult& result);

    // The automatic chapters' question (the largest count allowed; -1 when cancelled). Tests
    // replace the dialog.
    std::function<int(int limit)> AskChapterCount;

private:
    void FilesOpened() override { Refresh(); }
    void FilesClosed() override { Refresh(); }
    void FrameShown(int64_t, int64_t) override;
    void TableChanged(const TTableChange& change) override;
    void CommandStatesChanged(const TCommandStates&) override { RefreshButtons(); }

    void Refresh();
    void RefreshButtons();
    void FillChapters();
    void ShowChapterImage();
    void FillSubtitles();
    void ShowOpenTexts();
    void ShowOverlay();
    void ConnectChapters();
    void ConnectSubtitles();
    void ApplyOptions();

    TEditorSession& Session;
    TChapterPage& Chapters;
    TSubtitlePage& Subtitles;
    TProjectPage& Project;
    TDisplayArea& Display;
    std::function<TUserPrompt&()> Dialogs;
    std::function<void(const TCommandResult&)> Show;
    TChapterOptionsPage* ChapterOptions = nullptr;
    TSubtitleOptionsPage* SubtitleOptions = nullptr;
    bool Filling = false;
    bool ShowTimes = false;
    bool Typing = false;   // the subtitle text fields are open for typing
};

} // namespace fw
