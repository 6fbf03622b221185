// The decoder module: MPEG-1/MPEG-2 video elementary streams decoded by the program's video
// decoder (src/av), behind the module's C entry points. This file adds only what the entry points
// promise on top of it: the picture counter that starts at 2, the default decoder, the instance
// handles, and the guard that no C++ exception leaves the module.

#include "mpeg2lib/Mpeg2LibApi.h"

#include "av/LogRoute.h"
#include "av/VideoDecoder.h"

#define FW_EXPORT extern "C" __attribute__((visibility("default")))

// From loading on, libavcodec's own warnings never reach a terminal: they go to the program's log
// procedure once it has set one, and are dropped until then.
namespace {
const bool AvLogRouted = (fw::av::RouteLog(nullptr), true);
} // namespace

// Optional entry point: where the decoder's warnings go, one line each (null: dropped).
namespace {
void (*LogProc)(const char* line) = nullptr;
} // namespace

FW_EXPORT void SetMPEG2LogProc(void (*proc)(const char* line))
{
    LogProc = proc;
    fw::av::RouteLog(proc);
}

namespace {

using TDecoder = fw::av::TVideoDecoder;

// The counter of TVideoFileInfo: 2 right after opening or seeking, one more for every picture
// delivered or passed over.
constexpr uint32_t CounterBase = 2;

TDecoder& DefaultDecoder()
{
    static TDecoder decoder;
    return decoder;
}

TDecoder& Of(TMPEG2Decoder* d)
{
    return *reinterpret_cast<TDecoder*>(d);
}

// The operations on one decoder; the exported functions below pass the default one or a handle.
int Open(TDecoder& d, const char* fileName, int64_t start, int64_t end)
{
    try {
        return fileName && d.Open(fileName, start, end) ? 1 : 0;
    } catch (...) {
        d.Close();
        return 0;
    }
}

void FrameInfo(const TDecoder& d, TVideoFrameInfo* info)
{
    if (!info)
        return;
    const fw::av::TVideoStreamInfo s = d.StreamInfo();
    *info = TVideoFrameInfo{s.Width, s.Height, s.AspectRatio, s.FrameRateCode};
}

void FileInfo(const TDecoder& d, TVideoFileInfo* info)
{
    if (info)
        *info = TVideoFileInfo{d.RangeSize(), d.ReadPosition(), CounterBase + d.PicturesTaken(), 0};
}

int Picture(TDecoder& d, uint8_t* pixels, int32_t stride, double* displayAspect)
{
    return d.NextPicture(pixels, stride, displayAspect) ? 1 : 0;
}

} // namespace

FW_EXPORT int OpenMPEG2File(const char* fileName, int64_t start, int64_t end)
{
    return Open(DefaultDecoder(), fileName, start, end);
}

FW_EXPORT int OpenMPEG2Disk(uint8_t, int64_t, int64_t)
{
    return 0;
}

FW_EXPORT void GetMPEG2FrameInfo(TVideoFrameInfo* info)
{
    FrameInfo(DefaultDecoder(), info);
}

FW_EXPORT void GetMPEG2FileInfo(TVideoFileInfo* info)
{
    FileInfo(DefaultDecoder(), info);
}

FW_EXPORT void CloseMPEG2File(void)
{
    DefaultDecoder().Close();
}

FW_EXPORT const uint8_t* GetMPEG2Frame(void)
{
    return DefaultDecoder().NextBottomUpBgr24();
}

FW_EXPORT void MPEG2Seek(int64_t position)
{
    DefaultDecoder().Seek(position);
}

FW_EXPORT void SkipMPEG2Frames(int32_t count)
{
    DefaultDecoder().Skip(count);
}

FW_EXPORT void SetMPEG2PixelFormat(int32_t)
{
}

FW_EXPORT void SetRGBScaleFlag(int32_t)
{
}

FW_EXPORT int64_t WriteDataToFile(const char*, int64_t)
{
    return -1;
}

FW_EXPORT int GetMPEG2Picture(uint8_t* pixels, int32_t stride, double* displayAspect)
{
    return Picture(DefaultDecoder(), pixels, stride, displayAspect);
}

FW_EXPORT TMPEG2Decoder* CreateMPEG2Decoder(void)
{
    try {
        return reinterpret_cast<TMPEG2Decoder*>(new TDecoder);
    } catch (...) {
        return nullptr;
    }
}

FW_EXPORT void DestroyMPEG2Decoder(TMPEG2Decoder* decoder)
{
    if (decoder)
        delete &Of(decoder);
}

FW_EXPORT int OpenMPEG2FileH(TMPEG2Decoder* decoder, const char* fileName, int64_t start, int64_t end)
{
    return decoder ? Open(Of(decoder), fileName, start, end) : 0;
}

FW_EXPORT void GetMPEG2FrameInfoH(TMPEG2Decoder* decoder, TVideoFrameInfo* info)
{
    if (decoder)
        FrameInfo(Of(decoder), info);
}

FW_EXPORT void GetMPEG2FileInfoH(TMPEG2Decoder* decoder, TVideoFileInfo* info)
{
    if (decoder)
        FileInfo(Of(decoder), info);
}

FW_EXPORT void CloseMPEG2FileH(TMPEG2Decoder* decoder)
{
    if (decoder)
        Of(decoder).Close();
}

FW_EXPORT const uint8_t* GetMPEG2FrameH(TMPEG2Decoder* decoder)
{
    return decoder ? Of(decoder).NextBottomUpBgr24() : nullptr;
}

FW_EXPORT void MPEG2SeekH(TMPEG2Decoder* decoder, int64_t position)
{
    if (decoder)
        Of(decoder).Seek(position);
}

FW_EXPORT void SkipMPEG2FramesH(TMPEG2Decoder* decoder, int32_t count)
{
    if (decoder)
        Of(decoder).Skip(count);
}

FW_EXPORT int GetMPEG2PictureH(TMPEG2Decoder* decoder, uint8_t* pixels, int32_t stride, double* displayAspect)
{
    return decoder ? Picture(Of(decoder), pixels, stride, displayAspect) : 0;
}

// The frame-exact cut's codec, made here so that a program loads libavcodec only when it first
// encodes a picture again. The object belongs to the caller, who gives it back to
// DestroyPictureRecoder.
#include "av/PictureRecoder.h"

FW_EXPORT fw::TPictureRecoder* CreatePictureRecoder()
{
    try {
        return new fw::av::TLibavPictureRecoder;
    } catch (...) {
        return nullptr;
    }
}

FW_EXPORT void DestroyPictureRecoder(fw::TPictureRecoder* recoder)
{
    delete recoder;
}

// The DVD player's stream decoder, made here for the same reason. The caller deletes it (through
// its virtual destructor).
#include "dvdplayer/DvdStreamDecoder.h"

FW_EXPORT fw::TDvdStreamDecoding* CreateDvdStreamDecoder()
{
    try {
        auto* decoder = new fw::TDvdStreamDecoder;
        // The decoder routes libav's log to the module's own library log; the program's
        // procedure, once given, takes over again.
        if (LogProc)
            fw::av::RouteLog(LogProc);
        return decoder;
    } catch (...) {
        return nullptr;
    }
}
