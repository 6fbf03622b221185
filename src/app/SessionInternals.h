#pragma once
// Inside the editor session: the parts its source files share and nobody else sees.

#include <memory>
#include <thread>

#include "app/EditorSession.h"
#include "app/ProjectFile.h"
#include "app/SessionPorts.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

namespace fw {

// Everything an undo step puts back.
struct TTableSnapshot {
    TFrameControl Markers;
    TCutList::TState Cuts;
    TChapterTable::TState Chapters;
    TSubTitleTable::TState Subtitles;
    bool ProjectSaved = true;
};

// The worker thread of the long operations and the token that outlives it: tasks posted to the
// owner thread check the token and do nothing once the session is gone.
class TEditorSession::TWorker {
public:
    ~TWorker() { Join(); }
    void Join()
    {
        if (Thread.joinable())
            Thread.join();
    }
    std::thread Thread;
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
    std::shared_ptr<TOperationPorts> Ports;   // of the operation that runs
};

// What the worker reads for an opening; applied on the owner thread.
struct TEditorSession::TOpenJob {
    std::string Video, Audio;
    bool DemuxFirst = false;
    std::string DemuxBase;     // the outputs' name without extension
    std::vector<int32_t> DemuxAudio; // a transport stream's audio stream chosen (empty: the default)
    int DvdTitle = 0;                // > 0: Video is a DVD volume, and this title is demultiplexed
    std::vector<int64_t> DvdChapters; // the title's chapter frames, for the chapter list
    bool Rebuild = false;
    bool IndexVideo = false;   // not yet in memory
    bool IndexAudio = false;
    TVideoStreamFlags Flags;
    TVideoAnalysis VideoResult;
    int VideoRc = VideoAnalysed;
    TAudioAnalysis AudioResult;
    int AudioRc = AudioAnalysed;
    TDemuxRunResult Demux;
    std::shared_ptr<TOperationPorts> Ports;
};

// The prompt of the chapter and subtitle tables and of project files: their message boxes are
// collected and come back as the command's result; questions and file choices go on to the
// session's prompt.
class TEditorSession::TMarkerPrompt : public TUserPrompt {
public:
    explicit TMarkerPrompt(TUserPrompt& questions) : Questions(questions) {}
    void Information(const std::string& text) override { Keep(text); }
    void Error(const std::string& text) override { Keep(text); }
    bool Confirm(const std::string& text) override { return Questions.Confirm(text); }
    int ConfirmCancel(const std::string& text) override { return Questions.ConfirmCancel(text); }
    std::vector<std::string> OpenFiles(const TFileChoice& c) override { return Questions.OpenFiles(c); }
    std::string SaveFile(const TFileChoice& c) override { return Questions.SaveFile(c); }
    // The texts told since the last call, one per line.
    std::string TakeTexts()
    {
        std::string t = std::move(Texts);
        Texts.clear();
        return t;
    }

private:
    void Keep(const std::string& text)
    {
        if (!Texts.empty())
            Texts += "\n";
        Texts += text;
    }
    TUserPrompt& Questions;
    std::string Texts;
};

// What a project needs of the session. The files are opened by OpenProject in the background and
// the project put back afterwards.
class TEditorSession::TProjectHostPort : public TProjectHost {
public:
    explicit TProjectHostPort(TEditorSession& session) : Session(session) {}
    bool VideoOpen() const override { return Session.IsVideoOpen; }
    std::string VideoName() const override { return Session.Video; }
    std::string AudioName() const override { return Session.Audio; }
    int64_t CurrentFrame() const override { return Session.CurrentFrame(); }
    int64_t LastFrame() const override { return Session.TimelineEnd; }
    void GoToFrame(int64_t frame) override { Session.MoveTimeline(frame); }
    void CloseFiles() override { Session.NewProject(); }

private:
    TEditorSession& Session;
};

} // namespace fw
