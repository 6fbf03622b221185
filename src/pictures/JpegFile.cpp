#include "pictures/JpegFile.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/TemporaryFile.h"
#include "stream/FileError.h"

extern "C" {
#include <jpeglib.h>
}

namespace fw {

namespace {

// The largest picture read: a few bytes of a damaged file can claim 65500 x 65500 pixels (12 GB
// once decoded), far beyond any camera's picture.
constexpr uint32_t MaxJpegSide = 32768;
constexpr uint64_t MaxJpegPixels = 100'000'000;

struct TJpegError {
    // Must stay the first member: OnJpegError casts the library's pointer to it back to the whole
    // struct.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info)
{
    auto* e = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, e->Message);
    // The library does not expect error_exit to return. The message is formatted before the jump
    // because the setjmp branch puts it into the exception.
    std::longjmp(e->Jump, 1);
}

// The library's warnings about damaged data ("Corrupt JPEG data...") would go to standard error,
// the terminal of a command; the picture is read as far as it goes, as every viewer does.
void KeepJpegWarning(j_common_ptr) {}

} // namespace

void SaveJpeg(const TBitmap24& bitmap, const std::string& fileName, int quality)
{
    // The cast on the first factor makes the whole product size_t, so large sizes do not overflow
    // int.
    if (bitmap.Width <= 0 || bitmap.Height <= 0 || bitmap.Pixels.size() < static_cast<size_t>(bitmap.Width) * bitmap.Height * 3)
        throw TFileError(fileName, "No picture to write to " + fileName);
    // Written beside the target under a new name and moved into place when complete.
    std::string partial;
    const int fd = CreateTemporaryBeside(fileName, partial);
    FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        // When fdopen fails the descriptor is still open and the temporary file exists, so both
        // are cleaned up here.
        if (fd >= 0) {
            ::close(fd);
            RemoveTemporary(partial);
        }
        throw TFileError(fileName, "Unable to create file " + fileName);
    }

    jpeg_compress_struct info{};
    TJpegError err{};
    info.err = jpeg_std_error(&err.Manager);
    // Replaced after jpeg_std_error, which fills in all handlers and would overwrite it.
    err.Manager.error_exit = OnJpegError;
    // Set up before jpeg_create_compress, which can already report an error.
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(out);
        RemoveTemporary(partial);
        throw TFileError(fileName, std::string("Unable to write file ") + fileName + ": " + err.Message);
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width);
    info.image_height = static_cast<JDIMENSION>(bitmap.Height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // The defaults depend on in_color_space, so the colour space is set before this call and the
    // quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.Row(static_cast<int32_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A full disk may show only when buffered bytes are flushed, so this is checked before the
    // file is published.
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    // The stream's handle goes to PublishTemporary, which closes it; the FILE is freed without
    // closing it a second time by handing over a duplicate.
    const int handle = ok ? ::dup(::fileno(out)) : -1;
    std::fclose(out);
    if (!ok || handle < 0) {
        RemoveTemporary(partial);
        throw TFileError(fileName, "Unable to write file " + fileName);
    }
    if (!PublishTemporary(handle, partial, fileName))
        throw TFileError(fileName, "Unable to write file " + fileName + ": " + std::strerror(errno));
}

TBitmap24 LoadJpeg(const std::string& fileName)
{
    FILE* in = std::fopen(fileName.c_str(), "rb");
    if (!in)
        throw TFileError(fileName, "Unable to open file " + fileName);
    jpeg_decompress_struct info{};
    TJpegError err{};
    info.err = jpeg_std_error(&err.Manager);
    err.Manager.error_exit = OnJpegError;
    err.Manager.output_message = KeepJpegWarning;
    TBitmap24 out;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        throw TFileError(fileName, std::string("Unable to read file ") + fileName + ": " + err.Message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    if (info.image_width > MaxJpegSide || info.image_height > MaxJpegSide ||
        static_cast<uint64_t>(info.image_width) * info.image_height > MaxJpegPixels) {
        const std::string size = std::to_string(info.image_width) + " x " + std::to_string(info.image_height);
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        throw TFileError(fileName, fileName + " is not a usable picture: a picture size of " + size);
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    out = TBitmap24(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.Row(static_cast<int32_t>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return out;
}

} // namespace fw
