/*
 * Opens a video stream for analysis and decides whether it is film in 3:2 pulldown. The first
 * headers must be usable before the index lists are built; the resulting header list then tells
 * the pulldown check where to read in the file.
 */
#include "stream/VideoAnalysis.h"

#include <filesystem>

#include "stream/FileBuffer.h"
#include "stream/PictureFields.h"

namespace fw {

bool IsFilmPulldown(const std::string& videoName, const TSequenceHeader& sequence, const THeaderList& headers)
{
    // Pulldown flags on 29.97 or 30 frame streams of interlaced frames only.
    if (sequence.ProgressiveSequence || (sequence.FrameRateCode != 4 && sequence.FrameRateCode != 5))
        return false;
    TFileBuffer file(videoName, TFileMode::Read);
    if (!file.IsOpen())
        return false;
    file.FreeBuffer();
    constexpr size_t Runs = 8;
    constexpr int PicturesPerRun = 60;
    const size_t n = headers.size();
    int64_t pictures = 0;
    int64_t fields = 0;
    for (size_t run = 0; run < Runs; ++run) {
        int taken = 0;
        // With 800 headers the runs start at 0, 100, 200 and so on. A run ends after 60 counted
        // pictures or at the list's end, not at the next start, so in a short stream runs overlap
        // and count pictures twice, which leaves the ratio usable.
        for (size_t i = n * run / Runs; i + 1 < n && taken < PicturesPerRun; ++i) {
            if (headers[i].Code != PictureStartCode || headers[i + 1].Code != ExtensionStartCode)
                continue;
            // The picture header and its coding extension, which the index records next.
            const int64_t from = headers[i].Offset;
            // The 9 bytes are the extension's start code (4) and the picture coding extension up
            // to its progressive flag (5).
            const int64_t length = headers[i + 1].Offset + 9 - from;
            uint8_t bytes[64];
            if (length < 13 || length > static_cast<int64_t>(sizeof bytes) || !file.Seek(from) ||
                file.ReadBlock(bytes, length) != length)
                continue;
            const TPictureFields f = TPictureFields::Find(bytes, length);
            if (!f.HasExtension() || f.Structure() != PictureFrame)
                continue;
            ++taken;
            ++pictures;
            // For 60 pictures in perfect pulldown this reaches 150, inside the accepted 144 to
            // 156; without repeated fields it stays at 120.
            fields += f.FieldCount(false);
        }
    }
    // 2.5 fields a picture; a few cadence breaks (scene edits) are allowed for.
    return pictures >= 8 && fields * 10 >= pictures * 24 && fields * 10 <= pictures * 26;
}

int AnalyseVideo(const std::string& videoName, bool rebuild, TVideoStreamFlags& flags, TVideoAnalysis& out,
                 const TParserObserver& observer)
{
    out = TVideoAnalysis{};
    TMpeg2Header parser(&flags);
    parser.Observer = observer;
    if (!parser.Open(videoName, !rebuild))
        return VideoNotFound;
    parser.ReadFirstHeaders(out.SequenceHeader, out.FrameHeader, out.GopHeader);
    if (out.SequenceHeader.FrameRateCode == 0 || out.FrameHeader.PictureCodingType == TFrameType::None) {
        // Nothing is written next to something that is not a video.
        const bool readFailed = parser.VideoReadFailed();
        parser.Close();
        return readFailed ? VideoReadError : VideoHeadersFlawed;
    }
    out.IndexReused = parser.IndexReused();
    if (!parser.BuildIndexLists(out.HeaderList, out.FrameList))
        return parser.VideoReadFailed() ? VideoReadError : VideoNoFrameList;
    parser.Close();
    // Taken after Close, so an error set while closing is included.
    out.IndexWriteError = parser.IndexWriteError;
    out.FilmPulldown = IsFilmPulldown(videoName, out.SequenceHeader, out.HeaderList);
    return VideoAnalysed;
}

} // namespace fw
