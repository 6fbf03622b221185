#pragma once
// Inside the editor session: the parts its source files share and nobody else sees.

#include <memory>
#include <thread>

#include "app/EditorSession.h"
#include "app/SessionPorts.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

namespace fw {

// Everything an undo step puts back.
struct TTableSnapshot {
    TFrameControl Markers;
    TCutList::TState Cuts;
    int64_t Chapters = 0;
    int64_t Subtitles = 0;
    int ChapterMark = 0;
    int SubtitleMark = 0;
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

} // namespace fw
