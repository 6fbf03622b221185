/*
 * Loads the decoder module, finds its functions by name and forwards each operation to the
 * module's default decoder or, if one was created, to a separate instance. Loading may be put off:
 * LoadOnDemand then only stores its arguments, and Ready does the work when a file is opened, a
 * picture is fetched or Prepare is called. The remaining operations never start a load; until the
 * module is loaded they do nothing or report zeros.
 */
#include "preview/Mpeg2decoder.h"

#include "core/LibraryLog.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace fw {

TMpeg2Decoder::~TMpeg2Decoder()
{
    Unload();
}

namespace {

// dlsym returns an untyped address, so the type of out alone fixes the signature; it must match
// the named function, as nothing checks it.
template <typename T>
bool Lookup(void* handle, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

bool TMpeg2Decoder::LoadOnDemand(const std::string& folder, bool separateInstance)
{
    Unload();
    Error.clear();
    const std::vector<std::string> candidates = ModuleCandidates(folder);
    // The last candidate is not tested as a file; if no earlier one is readable, Load runs at
    // once. Writing i + 1 also keeps an empty list from underflowing, as size() - 1 would.
    for (size_t i = 0; i + 1 < candidates.size(); ++i) {
        if (access(candidates[i].c_str(), R_OK) == 0) {
            Deferred = true;
            DeferredFolder = folder;
            DeferredSeparate = separateInstance;
            return true;
        }
    }
    return Load(folder, separateInstance);
}

bool TMpeg2Decoder::Ready()
{
    if (Deferred) {
        const std::string folder = DeferredFolder;
        // Load begins with Unload, which clears Deferred. A failed load is therefore not repeated
        // on the next call, and Available turns false.
        Load(folder, DeferredSeparate);
    }
    return Loaded();
}

bool TMpeg2Decoder::Load(const std::string& folder, bool separateInstance)
{
    Unload();
    Error.clear();
    Handle = OpenDecoderModule(folder, Error);
    if (!Handle)
        return false;
    // The order of the lookups is fixed; every one must succeed.
    Complete = Lookup(Handle, "OpenMPEG2File", OpenFile) && Lookup(Handle, "OpenMPEG2Disk", OpenDisk) &&
               Lookup(Handle, "GetMPEG2FrameInfo", FrameInfo) && Lookup(Handle, "GetMPEG2FileInfo", FileInfo) &&
               Lookup(Handle, "CloseMPEG2File", CloseFile) && Lookup(Handle, "GetMPEG2Frame", GetFrame) &&
               Lookup(Handle, "MPEG2Seek", Seek) && Lookup(Handle, "SkipMPEG2Frames", Skip) &&
               Lookup(Handle, "SetMPEG2PixelFormat", SetPixelFormat) &&
               Lookup(Handle, "SetRGBScaleFlag", SetScaleFlag) && Lookup(Handle, "WriteDataToFile", WriteData) &&
               Lookup(Handle, "GetMPEG2Picture", GetPicture);
    // The instance functions are required only when an instance is wanted, so a module without
    // them still serves as the default decoder.
    if (Complete && separateInstance) {
        Complete = Lookup(Handle, "CreateMPEG2Decoder", CreateInstance) &&
                   Lookup(Handle, "DestroyMPEG2Decoder", DestroyInstance) &&
                   Lookup(Handle, "OpenMPEG2FileH", OpenFileH) && Lookup(Handle, "GetMPEG2FrameInfoH", FrameInfoH) &&
                   Lookup(Handle, "GetMPEG2FileInfoH", FileInfoH) && Lookup(Handle, "CloseMPEG2FileH", CloseFileH) &&
                   Lookup(Handle, "GetMPEG2PictureH", GetPictureH) && Lookup(Handle, "MPEG2SeekH", SeekH) &&
                   Lookup(Handle, "SkipMPEG2FramesH", SkipH);
        Instance = Complete ? CreateInstance() : nullptr;
        Complete = Instance != nullptr;
    }
    // After a failure Handle stays set while Complete is false, so Loaded reports false; the next
    // Unload, at the latest from the destructor, closes the handle.
    if (!Complete)
        Error = "an entry point of the decoder module is missing";
    // The decoder's warnings go to the program's library log, never to a terminal.
    TSetMPEG2LogProc setLog = nullptr;
    // This function is optional: a module without it still counts as complete.
    if (Complete && Lookup(Handle, "SetMPEG2LogProc", setLog))
        setLog(&LibraryLogLine);
    return Complete;
}

void TMpeg2Decoder::Unload()
{
    if (Handle) {
        // Must come before dlclose, after which the module's code may be unmapped. Complete guards
        // CloseFile because a lookup that stopped early may have left that pointer unset.
        if (Instance)
            DestroyInstance(Instance);
        else if (Complete)
            CloseFile();
        dlclose(Handle);
    }
    Instance = nullptr;
    Handle = nullptr;
    Complete = false;
    Deferred = false;
}

int TMpeg2Decoder::OpenMPEG2File(const std::string& fileName, int64_t start, int64_t end)
{
    if (!Ready())
        return 0;
    return Instance ? OpenFileH(Instance, fileName.c_str(), start, end) : OpenFile(fileName.c_str(), start, end);
}

void TMpeg2Decoder::GetMPEG2FrameInfo(TVideoFrameInfo& info)
{
    // Zeroed first, so a decoder that is not loaded reports a size of 0 x 0.
    info = {};
    if (Instance)
        FrameInfoH(Instance, &info);
    else if (Loaded())
        FrameInfo(&info);
}

uint32_t TMpeg2Decoder::FrameCounter()
{
    if (!Loaded())
        return 0;
    // The counter sits at byte offset 16 of the 24-byte record.
    static_assert(sizeof(TVideoFileInfo) == 24 && offsetof(TVideoFileInfo, FrameCounter) == 16);
    TVideoFileInfo info{};
    if (Instance)
        FileInfoH(Instance, &info);
    else
        FileInfo(&info);
    return info.FrameCounter;
}

void TMpeg2Decoder::CloseMPEG2File()
{
    // Closing does not trigger a waiting load, since no file can be open before the module is
    // loaded.
    if (Instance)
        CloseFileH(Instance);
    else if (Loaded())
        CloseFile();
}

bool TMpeg2Decoder::GetMPEG2Picture(TPicture& picture)
{
    TVideoFrameInfo info{};
    GetMPEG2FrameInfo(info);
    uint8_t* pixels = Ready() ? picture.Writable(info.Width, info.Height) : nullptr;
    double aspect = 0;
    const int got = !pixels ? 0
                    : Instance ? GetPictureH(Instance, pixels, picture.Stride, &aspect)
                               : GetPicture(pixels, picture.Stride, &aspect);
    // The old picture is dropped on failure, so a caller cannot mistake it for a new one.
    if (!got) {
        picture = TPicture{};
        return false;
    }
    picture.DisplayAspect = aspect;
    return true;
}

void TMpeg2Decoder::MPEG2Seek(int64_t position)
{
    if (Instance)
        SeekH(Instance, position);
    else if (Loaded())
        Seek(position);
}

void TMpeg2Decoder::SkipMPEG2Frames(int32_t count)
{
    if (Instance)
        SkipH(Instance, count);
    else if (Loaded())
        Skip(count);
}

} // namespace fw
