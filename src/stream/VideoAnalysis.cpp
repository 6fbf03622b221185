#include "stream/VideoAnalysis.h"

#include <filesystem>

#include "stream/FileBuffer.h"

namespace fw {

int AnalyseVideo(const std::string& videoName, bool rebuild, TVideoStreamFlags& flags, TVideoAnalysis& out,
                 const TParserObserver& observer)
{
    out = TVideoAnalysis{};
    TMpeg2Header parser(&flags);
    parser.Observer = observer;
    if (!parser.Open(videoName, !rebuild))
        return VideoNotFound;
    parser.ReadFirstHeaders(out.SequenceHeader, out.FrameHeader, out.GopHeader);
    if (out.SequenceHeader.FrameRateCode == 0 || out.FrameHeader.PictureCodingType == 0) {
        // Nothing is written next to something that is not a video.
        parser.Close();
        return VideoHeadersFlawed;
    }
    out.IndexReused = parser.IndexReused();
    if (!parser.BuildIndexLists(out.HeaderList, out.FrameList))
        return VideoNoFrameList;
    return VideoAnalysed;
}

} // namespace fw
