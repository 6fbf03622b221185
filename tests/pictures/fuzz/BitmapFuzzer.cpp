// libFuzzer target (scripts/fuzz.sh): BMP pictures. A picture that is read must have the size it
// claims and save as a bitmap that reads back to the same pixels.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "pictures/BitmapFile.h"
#include "stream/FileError.h"

using fwfuzz::Check;

// When a seed folder is given, writes one starting file and exits before any fuzzing. The seed is
// made by SaveBitmap and is therefore a complete file; at 5 pixels a row it holds 15 bytes plus
// one of padding.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        fw::TBitmap24 picture(5, 3);
        for (size_t k = 0; k < picture.Pixels.size(); ++k)
            picture.Pixels[k] = static_cast<uint8_t>(k * 37);
        fw::SaveBitmap(picture, fwfuzz::PathOf("seed.bmp"));
        fwfuzz::WriteSeedBytes("small.bmp", fwfuzz::ReadBytes(fwfuzz::PathOf("seed.bmp")));
        std::exit(0);
    }
    return 0;
}

// Only TFileError counts as a refusal; any other exception leaves the function and ends the run as
// a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fwfuzz::PathOf("in.bmp");
    fwfuzz::WriteBytes(name, data, size);
    fw::TBitmap24 picture;
    try {
        picture = fw::LoadBitmap(name);
    } catch (const fw::TFileError& e) {
        Check(*e.what() != 0, "a refused bitmap says why");
        return 0;
    }
    // The cast comes first so that the product is computed in size_t and cannot overflow int32_t.
    Check(picture.Width > 0 && picture.Height > 0 &&
              picture.Pixels.size() == static_cast<size_t>(picture.Width) * picture.Height * 3,
          "a bitmap read holds the pixels of its size");
    const std::string saved = fwfuzz::PathOf("saved.bmp");
    // Outside the try block, so a picture that loaded but cannot be saved or read back is a
    // finding.
    fw::SaveBitmap(picture, saved);
    const fw::TBitmap24 back = fw::LoadBitmap(saved);
    Check(back.Width == picture.Width && back.Height == picture.Height && back.Pixels == picture.Pixels,
          "a bitmap saved reads back to the same pixels");
    return 0;
}
