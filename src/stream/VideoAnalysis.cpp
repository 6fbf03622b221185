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
    if (rebuild) {
        // Only an index next to a readable video is emptied.
        if (ReadFileHead(videoName, nullptr, 0) < 0)
            return VideoNotFound;
        TFileBuffer empty(VideoIndexFileName(videoName), TFileMode::Create);
    }
    if (!parser.Open(videoName))
        return VideoNotFound;
    parser.ReadFirstHeaders(out.SequenceHeader, out.FrameHeader, out.GopHeader);
    if (out.SequenceHeader.FrameRateCode == 0 || out.FrameHeader.PictureCodingType == 0) {
        // Leave no empty index behind next to something that is not a video.
        const bool created = !parser.IndexReused();
        parser.Close();
        std::error_code ec;
        if (created && std::filesystem::file_size(parser.IndexFileName, ec) == 0 && !ec)
            std::filesystem::remove(parser.IndexFileName, ec);
        return VideoHeadersFlawed;
    }
    out.IndexReused = parser.IndexReused();
    if (!parser.BuildIndexLists(out.HeaderList, out.FrameList))
        return VideoNoFrameList;
    return VideoAnalysed;
}

} // namespace fw
