#pragma once
// The C interface of the decoder module (libmpeg2lib.so). The program loads the module by name
// and looks the eleven entry points up, and the picture entry point it shows pictures with
// (GetMPEG2Picture); nothing else of the module is visible to it.
//
// Pictures of GetMPEG2Frame are width x height pixels of three bytes (blue, green, red), rows of
// exactly width x 3 bytes, bottom row first. A returned picture stays valid until the next
// GetMPEG2Frame, MPEG2Seek or CloseMPEG2File.
//
// Numbering: after opening the seek base is 0, after MPEG2Seek it is the frame number of the
// I-frame sought. The counter of TVideoFileInfo reads 2 right after opening or seeking, and every
// picture delivered or skipped adds 1; the picture the next GetMPEG2Frame returns is frame
// (seek base + counter - 2).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TVideoFrameInfo {
    int32_t Width;          // pixels
    int32_t Height;         // pixels
    int32_t AspectRatio;    // aspect ratio code of the first sequence header
    int32_t FrameRateCode;  // frame rate code of the first sequence header
} TVideoFrameInfo;

typedef struct TVideoFileInfo {
    int64_t FileSize;       // bytes in the opened range
    int64_t Position;       // byte position of the next picture to be read
    uint32_t FrameCounter;  // see the numbering above; byte offset 16
    uint32_t Reserved;
} TVideoFileInfo;

// Non-zero: opened. start and end are byte positions; end -1 means the end of the file.
typedef int (*TOpenMPEG2File)(const char* fileName, int64_t start, int64_t end);
// Opening a disc drive is not supported: always 0.
typedef int (*TOpenMPEG2Disk)(uint8_t drive, int64_t start, int64_t end);
typedef void (*TGetMPEG2FrameInfo)(TVideoFrameInfo* info);
typedef void (*TGetMPEG2FileInfo)(TVideoFileInfo* info);
typedef void (*TCloseMPEG2File)(void);
// The next picture in display order; null at the end of the stream or when nothing is open.
typedef const uint8_t* (*TGetMPEG2Frame)(void);
// Restarts decoding at the picture header of an I-frame at that byte position. Pictures that
// belong before that I-frame in display order (leading B-pictures) are not delivered.
typedef void (*TMPEG2Seek)(int64_t position);
// Passes over that many pictures without delivering them.
typedef void (*TSkipMPEG2Frames)(int32_t count);
// Accepted and ignored: the module always delivers 24-bit pictures at the stream's size.
typedef void (*TSetMPEG2PixelFormat)(int32_t format);
typedef void (*TSetRGBScaleFlag)(int32_t flag);
// Not supported: always -1.
typedef int64_t (*TWriteDataToFile)(const char* fileName, int64_t size);

// The next picture in display order, as GetMPEG2Frame takes it, written into the caller's rows
// in the program's own layout: four bytes a pixel (blue, green, red, 255), top row first, rows
// stride bytes apart (at least width x 4), with 256 more bytes writable past the last row.
// displayAspect, when not null, gets the picture's width to height as shown (0: unknown).
// Non-zero: a picture was written; 0 at the end of the stream or when nothing is open.
typedef int (*TGetMPEG2Picture)(uint8_t* pixels, int32_t stride, double* displayAspect);

// Further decoders. The entry points above drive the module's default decoder; a caller that
// needs another one beside it (thumbnails, a second window) creates an instance and passes its
// handle to the "...H" twins of the eight operations, which behave as those above. Instances are
// independent of each other and of the default decoder; one instance is used by one thread at a
// time. Create gives null when no instance can be made.
typedef struct TMPEG2Decoder TMPEG2Decoder;
typedef TMPEG2Decoder* (*TCreateMPEG2Decoder)(void);
typedef void (*TDestroyMPEG2Decoder)(TMPEG2Decoder* decoder);
typedef int (*TOpenMPEG2FileH)(TMPEG2Decoder* decoder, const char* fileName, int64_t start, int64_t end);
typedef void (*TGetMPEG2FrameInfoH)(TMPEG2Decoder* decoder, TVideoFrameInfo* info);
typedef void (*TGetMPEG2FileInfoH)(TMPEG2Decoder* decoder, TVideoFileInfo* info);
typedef void (*TCloseMPEG2FileH)(TMPEG2Decoder* decoder);
typedef const uint8_t* (*TGetMPEG2FrameH)(TMPEG2Decoder* decoder);
typedef void (*TMPEG2SeekH)(TMPEG2Decoder* decoder, int64_t position);
typedef void (*TSkipMPEG2FramesH)(TMPEG2Decoder* decoder, int32_t count);
typedef int (*TGetMPEG2PictureH)(TMPEG2Decoder* decoder, uint8_t* pixels, int32_t stride, double* displayAspect);

// Optional: the procedure that gets the decoder's warnings (damaged pictures...), one line at a
// time, from any decoding thread; null drops them. They are never written to standard error.
typedef void (*TMPEG2LogProc)(const char* line);
typedef void (*TSetMPEG2LogProc)(TMPEG2LogProc proc);

#ifdef __cplusplus
}
#endif
