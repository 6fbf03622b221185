#pragma once
// The decoder module as the program sees it: loaded by name, eleven entry points looked up in a
// fixed order and the picture entry point after them, available only when the module loaded and
// all of them were found. Loading can wait for the first call that needs the module, as the
// module brings libavcodec and many libraries with it.

#include <cstdint>
#include <string>
#include <vector>

#include "av/Picture.h"
#include "core/DecoderModulePath.h"
#include "mpeg2lib/Mpeg2LibApi.h"

namespace fw {

// The decoder operations the frame display and the black-frame tests call. The loaded module
// implements it; tests hand in scripted ones that record the calls.
class TDecoderApi {
public:
    virtual ~TDecoderApi() = default;
    virtual bool Available() const = 0;
    // Makes the decoder ready for use now where it waits to be loaded; true when it is
    // available. Why it is not, in the loader's words (empty when nothing is known).
    virtual bool Prepare() { return Available(); }
    virtual std::string LoadError() const { return {}; }
    // Non-zero: opened.
    virtual int OpenMPEG2File(const std::string& fileName, int64_t start, int64_t end) = 0;
    virtual void GetMPEG2FrameInfo(TVideoFrameInfo& info) = 0;
    // The picture counter of GetMPEG2FileInfo (the unsigned 32-bit value at byte offset 16).
    virtual uint32_t FrameCounter() = 0;
    virtual void CloseMPEG2File() = 0;
    // The next picture in display order into picture, at the size of GetMPEG2FrameInfo (its
    // pixels are reused when picture holds them alone). False when none comes; picture is then
    // empty.
    virtual bool GetMPEG2Picture(TPicture& picture) = 0;
    virtual void MPEG2Seek(int64_t position) = 0;
    virtual void SkipMPEG2Frames(int32_t count) = 0;
};

class TMpeg2Decoder final : public TDecoderApi {
public:
    TMpeg2Decoder() = default;
    ~TMpeg2Decoder() override;
    TMpeg2Decoder(const TMpeg2Decoder&) = delete;
    TMpeg2Decoder& operator=(const TMpeg2Decoder&) = delete;

    // Loads the module from the executable's folder, else through the library search path, and
    // looks up the entry points. folder, when given, is tried first. True when available.
    // With separateInstance the decoder gets an instance of its own in the module, so that it
    // can run beside the module's default decoder (used by the first TMpeg2Decoder).
    bool Load(const std::string& folder = {}, bool separateInstance = false);
    // Load as it would be done now, put off until the first call that needs the module (opening
    // a file, Prepare). True when the module file lies in folder or beside the executable, so
    // that the decoder counts as available until loading it fails; where neither holds it, the
    // library search path is tried at once, as Load does.
    bool LoadOnDemand(const std::string& folder = {}, bool separateInstance = false);
    // Closes an open file and releases the module.
    void Unload();
    // Why the last Load failed (the loader's own words), empty after a success.
    std::string LoadError() const override { return Error; }

    // Also true while loading waits and has not failed.
    bool Available() const override { return Loaded() || Deferred; }
    bool Prepare() override { return Ready(); }
    int OpenMPEG2File(const std::string& fileName, int64_t start, int64_t end) override;
    void GetMPEG2FrameInfo(TVideoFrameInfo& info) override;
    uint32_t FrameCounter() override;
    void CloseMPEG2File() override;
    bool GetMPEG2Picture(TPicture& picture) override;
    void MPEG2Seek(int64_t position) override;
    void SkipMPEG2Frames(int32_t count) override;

private:
    bool Loaded() const { return Handle && Complete; }
    // Loads the module where loading waits; true when it is loaded.
    bool Ready();

    void* Handle = nullptr;
    bool Complete = false;
    std::string Error;
    // LoadOnDemand's arguments while loading waits.
    bool Deferred = false;
    std::string DeferredFolder;
    bool DeferredSeparate = false;

    TOpenMPEG2File OpenFile = nullptr;
    TOpenMPEG2Disk OpenDisk = nullptr;
    TGetMPEG2FrameInfo FrameInfo = nullptr;
    TGetMPEG2FileInfo FileInfo = nullptr;
    TCloseMPEG2File CloseFile = nullptr;
    TGetMPEG2Frame GetFrame = nullptr;
    TMPEG2Seek Seek = nullptr;
    TSkipMPEG2Frames Skip = nullptr;
    TSetMPEG2PixelFormat SetPixelFormat = nullptr;
    TSetRGBScaleFlag SetScaleFlag = nullptr;
    TWriteDataToFile WriteData = nullptr;
    TGetMPEG2Picture GetPicture = nullptr;

    // A separate instance and the entry points that take it.
    TMPEG2Decoder* Instance = nullptr;
    TCreateMPEG2Decoder CreateInstance = nullptr;
    TDestroyMPEG2Decoder DestroyInstance = nullptr;
    TOpenMPEG2FileH OpenFileH = nullptr;
    TGetMPEG2FrameInfoH FrameInfoH = nullptr;
    TGetMPEG2FileInfoH FileInfoH = nullptr;
    TCloseMPEG2FileH CloseFileH = nullptr;
    TGetMPEG2PictureH GetPictureH = nullptr;
    TMPEG2SeekH SeekH = nullptr;
    TSkipMPEG2FramesH SkipH = nullptr;
};

} // namespace fw
