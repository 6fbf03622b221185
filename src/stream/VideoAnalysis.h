#pragma once
// Opening a video elementary stream for analysis: first headers, index reuse or build, frame list.
// The one path through which a video enters the editor and the command line.

#include <string>

#include "stream/Mpeg2Unit.h"

namespace fw {

struct TVideoAnalysis {
    TSequenceHeader SequenceHeader;
    TFrameHeader FrameHeader;
    TGOPHeader GopHeader;
    THeaderList HeaderList;
    TFrameList FrameList;
    bool IndexReused = false;   // a valid ".frx" was read instead of scanning the stream
};

enum TVideoAnalysisResult : int {
    VideoAnalysed = 0,
    VideoNotFound = -1,       // cannot be opened for reading
    VideoHeadersFlawed = -2,  // no usable first sequence or picture header
    VideoNoFrameList = -3,    // the index gave no pictures, or the observer cancelled
    VideoReadError = -4,      // a read of the video failed part way (no index is written)
};

// rebuild: empty the index first so the stream is scanned again.
int AnalyseVideo(const std::string& videoName, bool rebuild, TVideoStreamFlags& flags, TVideoAnalysis& out,
                 const TParserObserver& observer = {});

} // namespace fw
