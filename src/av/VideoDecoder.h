#pragma once
// MPEG-1/MPEG-2 video elementary streams decoded to pictures, for the decoder module and the
// editor: open a byte range of a file, seek to an I-frame's picture header, pass over pictures,
// take the next picture in display order. libav stays inside VideoDecoder.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include "av/Picture.h"

namespace fw::av {

// What the first sequence header of the opened file says.
struct TVideoStreamInfo {
    int32_t Width = 0;           // pixels
    int32_t Height = 0;          // pixels
    int32_t AspectRatio = 0;     // aspect ratio code
    int32_t FrameRateCode = 0;   // frame rate code
};

// One decoder; one thread uses it at a time (it runs a thread of its own while stepping).
class TVideoDecoder {
public:
    TVideoDecoder();
    ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    // start and end are byte positions; end -1 (or past the end) means the end of the file. False
    // for what is not a regular file holding a sequence header; an open file is closed first.
    bool Open(const std::string& fileName, int64_t start, int64_t end);
    void Close();
    bool IsOpen() const;
    // Zeros while nothing is open.
    TVideoStreamInfo StreamInfo() const;
    // Bytes in the opened range; the byte position of the next picture to be read.
    int64_t RangeSize() const;
    int64_t ReadPosition() const;
    // Pictures delivered or passed over since the file was opened or last sought: the next
    // picture is that many display slots after the I-frame sought (after the start when opened).
    uint32_t PicturesTaken() const;

    // Restarts decoding at the picture header of an I-frame at that byte position. Pictures that
    // belong before that I-frame in display order (leading B-pictures) are never delivered.
    void Seek(int64_t position);
    // Passes over that many pictures without delivering them.
    void Skip(int32_t count);

    // The next picture in display order written into picture, at the stream's size (pixels
    // reused when picture holds them alone, see TPicture::Writable). False at the end of the
    // stream or when nothing is open; picture is then left as it was. A picture that cannot be
    // decoded shows the one before it (black before the first).
    bool NextPicture(TPicture& picture);
    // The same written into rows of the caller's: stride bytes apart (at least 4 x width), with
    // TPicture::Slack bytes writable past the last row. displayAspect, when given, gets
    // TPicture's DisplayAspect.
    bool NextPicture(uint8_t* pixels, int32_t stride, double* displayAspect);
    // The same as rows of exactly width x 3 bytes (blue, green, red), bottom row first, in a
    // buffer of the decoder's, valid until the next NextPicture, NextBottomUpBgr24, Seek or
    // Close; null when none comes.
    const uint8_t* NextBottomUpBgr24();

private:
    class TState;
    std::unique_ptr<TState> State;
};

} // namespace fw::av
