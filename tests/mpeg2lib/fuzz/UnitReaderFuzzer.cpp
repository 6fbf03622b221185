// libFuzzer target (scripts/fuzz.sh): the decoder module's reading of picture units, through its
// C entry points as the program calls them: open, pictures in display order (in the module's
// layout and in the program's), a seek to a byte position taken from the input, skips, close.
// The input is the video file; the module's source is linked in directly (the program loads it
// by name).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "mpeg2lib/Mpeg2LibApi.h"

extern "C" {
int OpenMPEG2File(const char* fileName, int64_t start, int64_t end);
void GetMPEG2FrameInfo(TVideoFrameInfo* info);
void GetMPEG2FileInfo(TVideoFileInfo* info);
void CloseMPEG2File(void);
const uint8_t* GetMPEG2Frame(void);
void MPEG2Seek(int64_t position);
void SkipMPEG2Frames(int32_t count);
int GetMPEG2Picture(uint8_t* pixels, int32_t stride, double* displayAspect);
}

namespace {

using fwfuzz::Check;

// Reads up to n pictures and touches every byte of each (a short picture shows under ASan).
void Pictures(int n)
{
    TVideoFrameInfo info = {};
    GetMPEG2FrameInfo(&info);
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = GetMPEG2Frame();
        if (!p)
            return;
        Check(info.Width > 0 && info.Height > 0 && info.Width <= 4096 && info.Height <= 4096, "a picture size");
        unsigned sum = 0;
        const size_t bytes = static_cast<size_t>(info.Width) * static_cast<size_t>(info.Height) * 3;
        for (size_t k = 0; k < bytes; k += 61)
            sum += p[k];
        sum += p[bytes - 1];
        (void)sum;
    }
}

// Reads up to n pictures in the program's own layout, into rows with no room to spare beyond
// what the entry point asks for (a write past them shows under ASan), and reads them back.
void Pictures32(int n)
{
    TVideoFrameInfo info = {};
    GetMPEG2FrameInfo(&info);
    if (info.Width <= 0 || info.Height <= 0 || info.Width > 4096 || info.Height > 4096)
        return;
    const int32_t stride = (info.Width * 4 + 63) & ~63;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(info.Height) + 256);
    for (int i = 0; i < n; ++i) {
        double aspect = -1;
        if (!GetMPEG2Picture(rows.data(), stride, &aspect))
            return;
        Check(aspect >= 0, "a display aspect");
        unsigned sum = 0;
        for (size_t k = 0; k < rows.size(); k += 61)
            sum += rows[k];
        (void)sum;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const std::string name = fwfuzz::PathOf("in.m2v");
    fwfuzz::WriteBytes(name, data + 2, size - 2);
    if (!OpenMPEG2File(name.c_str(), 0, -1))
        return 0;
    TVideoFileInfo file = {};
    GetMPEG2FileInfo(&file);
    Check(file.FileSize == static_cast<int64_t>(size - 2), "the file size");
    Pictures(4);
    Pictures32(2);
    // A seek to a byte position chosen by the input, as the editor seeks to an I picture.
    const int64_t position = ((data[0] << 8) | data[1]) % static_cast<int64_t>(size - 1);
    MPEG2Seek(position);
    SkipMPEG2Frames(data[1] % 3);
    Pictures(2);
    Pictures32(1);
    CloseMPEG2File();
    return 0;
}
