#pragma once
// Inside the editor session: the parts its source files share and nobody else sees.

#include <memory>

#include "app/EditorSession.h"
#include "app/ProjectFile.h"
#include "app/SessionPorts.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

namespace fw {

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

// What a project needs of the session. The files are opened by OpenProject in the background and
// the project put back afterwards.
class TEditorSession::TProjectHostPort : public TProjectHost {
public:
    explicit TProjectHostPort(TEditorSession& session) : Session(session) {}
    bool VideoOpen() const override { return Session.Media.IsVideoOpen; }
    std::string VideoName() const override { return Session.Media.Video; }
    std::string AudioName() const override { return Session.Media.Audio; }
    int64_t CurrentFrame() const override { return Session.CurrentFrame(); }
    int64_t LastFrame() const override { return Session.Transport.TimelineEnd; }
    void GoToFrame(int64_t frame) override { Session.MoveTimeline(frame); }
    void CloseFiles() override { Session.NewProject(); }

private:
    TEditorSession& Session;
};

} // namespace fw
