#pragma once
// The frame-exact cut's codec as the decoder module makes it, loaded on the first call: a program
// that only indexes and cuts on GOP boundaries never loads the module or libavcodec.

#include <string>

#include "core/PictureRecoder.h"

namespace fw {

class TModulePictureRecoder final : public TPictureRecoder {
public:
    // folder: where the module is looked for first (see ModuleCandidates).
    explicit TModulePictureRecoder(std::string folder = {});
    ~TModulePictureRecoder() override;
    TModulePictureRecoder(const TModulePictureRecoder&) = delete;
    TModulePictureRecoder& operator=(const TModulePictureRecoder&) = delete;

    // Both fail with RecodeUnavailable, naming the loader's error, when the module cannot be
    // loaded or lacks the codec's entry points.
    int Decode(const uint8_t* data, size_t size, std::vector<TYuvPicture>& out, std::string& error) override;
    int Encode(const std::vector<TYuvPicture>& pictures, const TRecodeSettings& settings, std::vector<uint8_t>& out,
               double& squaredError, std::string& error) override;

private:
    TPictureRecoder* Codec(std::string& error);

    std::string Folder;
    bool Tried = false;
    std::string LoadError;
    TPictureRecoder* Loaded = nullptr;
    void (*Destroy)(TPictureRecoder*) = nullptr;
};

} // namespace fw
