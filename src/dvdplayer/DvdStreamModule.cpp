// The stream decoder as the decoder module makes it. This file must not refer to
// TDvdStreamDecoder itself: a program that plays discs gets libavcodec only through the module.

#include <dlfcn.h>

#include "core/DecoderModulePath.h"
#include "core/LibraryLog.h"
#include "dvdplayer/DvdStreamDecoder.h"

namespace fw {

namespace {

// Without the module nothing is decoded: the navigator still runs, the picture stays black.
class TNoDvdStreams final : public TDvdStreamDecoding {
public:
    void SelectAudio(int) override {}
    void SelectSubpicture(int) override {}
    int Audio() const override { return -1; }
    void Feed(const uint8_t*, int, int64_t) override {}
    bool DecodePending(int) override { return false; }
    bool HasPending() const override { return false; }
    void Drain() override {}
    void Flush() override {}
    void Recycle(std::vector<uint8_t>&&) override {}
    std::deque<TDvdPicture>& Pictures() override { return NoPictures; }
    std::deque<TDvdSound>& Sounds() override { return NoSounds; }
    std::deque<TSpuImage>& SubPictures() override { return NoUnits; }
    uint64_t PicturesDecoded() const override { return 0; }
    uint64_t SamplesDecoded() const override { return 0; }
    TDvdAudioCoding AudioCoding() const override { return TDvdAudioCoding::None; }
    int Errors() const override { return 0; }

private:
    std::deque<TDvdPicture> NoPictures;
    std::deque<TDvdSound> NoSounds;
    std::deque<TSpuImage> NoUnits;
};

std::unique_ptr<TDvdStreamDecoding> LoadFromModule(std::string& error)
{
    void* handle = OpenDecoderModule({}, error);
    if (!handle)
        return nullptr;
    using TCreate = TDvdStreamDecoding* (*)();
    auto create = reinterpret_cast<TCreate>(dlsym(handle, "CreateDvdStreamDecoder"));
    auto setLog = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(handle, "SetMPEG2LogProc"));
    if (!create) {
        error = "the decoder module has no DVD stream decoder";
        return nullptr;
    }
    std::unique_ptr<TDvdStreamDecoding> decoder(create());
    if (!decoder) {
        error = "the decoder module could not make a DVD stream decoder";
        return nullptr;
    }
    // libav's warnings on a damaged title go to this program's library log.
    if (setLog)
        setLog(&LibraryLogLine);
    return decoder;
}

} // namespace

std::unique_ptr<TDvdStreamDecoding> LoadDvdStreamDecoder(std::string& error)
{
    std::unique_ptr<TDvdStreamDecoding> decoder = LoadFromModule(error);
    if (!decoder)
        decoder = NoDvdStreamDecoder();
    return decoder;
}

std::unique_ptr<TDvdStreamDecoding> NoDvdStreamDecoder()
{
    return std::make_unique<TNoDvdStreams>();
}

} // namespace fw
