/*
 * Forwards decode and encode calls to a codec object created inside the decoder module. The first
 * call of either kind loads the module and looks up the functions that create and destroy the
 * object; the outcome, good or bad, is kept for later calls.
 */
#include "preview/ModuleRecoder.h"

#include <dlfcn.h>

#include "preview/Mpeg2decoder.h"

namespace fw {

TModulePictureRecoder::TModulePictureRecoder(std::string folder) : Folder(std::move(folder)) {}

TModulePictureRecoder::~TModulePictureRecoder()
{
    // The module itself stays mapped (it is opened RTLD_NODELETE, as the decoder opens it).
    if (Loaded && Destroy)
        Destroy(Loaded);
}

TPictureRecoder* TModulePictureRecoder::Codec(std::string& error)
{
    // One attempt only: after a failure, later calls return the stored LoadError without trying
    // the loader again.
    if (!Tried) {
        Tried = true;
        void* handle = OpenDecoderModule(Folder, LoadError);
        if (handle) {
            using TCreate = TPictureRecoder* (*)();
            auto create = reinterpret_cast<TCreate>(dlsym(handle, "CreatePictureRecoder"));
            Destroy = reinterpret_cast<void (*)(TPictureRecoder*)>(dlsym(handle, "DestroyPictureRecoder"));
            // Nothing is created unless both functions were found, because the object must be
            // given back to the module that made it.
            Loaded = create && Destroy ? create() : nullptr;
            if (!Loaded)
                LoadError = "the decoder module has no codec for frame-exact cuts";
        }
    }
    if (!Loaded)
        error = LoadError;
    return Loaded;
}

int TModulePictureRecoder::Decode(const uint8_t* data, size_t size, std::vector<TYuvPicture>& out, std::string& error)
{
    TPictureRecoder* codec = Codec(error);
    return codec ? codec->Decode(data, size, out, error) : RecodeUnavailable;
}

int TModulePictureRecoder::Encode(const std::vector<TYuvPicture>& pictures, const TRecodeSettings& settings,
                                  std::vector<uint8_t>& out, double& squaredError, std::string& error)
{
    TPictureRecoder* codec = Codec(error);
    return codec ? codec->Encode(pictures, settings, out, squaredError, error) : RecodeUnavailable;
}

} // namespace fw
