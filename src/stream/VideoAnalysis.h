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
    int IndexWriteError = 0;    // errno when a new ".frx" could not be kept, else 0
    // Film shown by 3:2 pulldown: the pictures sampled across the stream show five fields for
    // every two pictures (repeat_first_field on every other one), so they play at 4/5 of the
    // frame rate their sequence header names.
    bool FilmPulldown = false;
};

enum TVideoAnalysisResult : int {
    VideoAnalysed = 0,
    VideoNotFound = -1,       // cannot be opened for reading
    VideoHeadersFlawed = -2,  // no usable first sequence or picture header
    VideoNoFrameList = -3,    // the index gave no pictures, or the observer cancelled
    VideoReadError = -4,      // a read of the video failed part way (no index is written)
};

// Whether the pictures of a stream carry 3:2 pulldown: reads the picture coding extensions of a
// few runs of pictures spread over the header list (the file is not read through).
bool IsFilmPulldown(const std::string& videoName, const TSequenceHeader& sequence, const THeaderList& headers);

// rebuild: empty the index first so the stream is scanned again.
int AnalyseVideo(const std::string& videoName, bool rebuild, TVideoStreamFlags& flags, TVideoAnalysis& out,
                 const TParserObserver& observer = {});

} // namespace fw
