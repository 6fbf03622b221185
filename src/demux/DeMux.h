#ifndef FRAMEWRIGHT_DEMUX_H
#define FRAMEWRIGHT_DEMUX_H
/*
 * DeMux: splits an MPEG-1 or MPEG-2 program stream (DVD VOB files included) into one video
 * elementary file and at most one audio elementary file.
 *
 * Plain C interface. File names are zero-terminated 8-bit strings passed to the system as they
 * stand. Nothing allocated by the library is handed out and no C++ exception leaves it.
 *
 * Threads: one pass runs at a time in a process. All passes share the stream table read by
 * StreamFound; calling a pass while another one runs (from another thread, or from inside the
 * progress procedure) is not supported.
 *
 * Outputs of a pass of DeMultiplexEx / DeMultiplexVOB: the output base name (no extension) gets
 * one extension per output, appended as it stands:
 *
 *   bit  1  MPEG-1 video          base + ".m1v"
 *   bit  2  MPEG-2 video          base + ".m2v"
 *   bit  4  MPEG audio (0xC0)     base + ".mpa"
 *   bit  8  AC-3 (0xBD / 0x80)    base + ".ac3"
 *   bit 16  LPCM (0xBD / 0xA0)    base + ".wav"
 *
 * The video file is created at the first pack header, so a successful pass always has bit 1 or 2
 * set, even when the stream holds no video packets (the file is then empty). Only stream 0xE0 is
 * taken as video. The first audio packet of a supported kind in file order chooses the audio
 * stream: MPEG audio 0xC0, AC-3 sub-stream 0x80 or LPCM sub-stream 0xA0 of private stream 1.
 * In an MPEG-1 program stream only 0xC0 is taken; private stream 1 is passed over.
 * The outputs hold the payload bytes of their stream concatenated in file order; the private
 * header bytes of private stream 1 (sub-stream id, frame count, access unit pointer and, for
 * LPCM, the three LPCM header bytes) are left out. The ".wav" file is a WAV file: the LPCM samples
 * little-endian (20- and 24-bit samples in three bytes, 20-bit values in the upper bits) behind a
 * header with the sample rate, channels and word length of the first LPCM packet (the plain
 * 44-byte header for one and two channels, WAVE_FORMAT_EXTENSIBLE for more). Samples that do not
 * make up a whole block at the end are left out. A WAV file cannot hold more than 4 GiB.
 *
 * A pass succeeds only when the video output is not empty: a stream without video packets, or
 * cut short before its first one, fails with DEMUX_NO_VIDEO_DATA.
 *
 * Outputs are written under a temporary name beside the final one ("<name>.part-PID-XXXXXX",
 * PID the writing process, locked while written) and renamed when the pass has succeeded, so a
 * file of the final name is replaced only then and a failed pass leaves nothing behind. A killed
 * process may leave its temporary files; a later pass to the same name removes those whose
 * process is gone and whose lock no one holds. An output
 * that already exists is replaced unless DEMUX_NO_REPLACE is given. Output names have no length
 * limit of their own; a name the system refuses gives DEMUX_OUTPUT_ERROR.
 *
 * Damaged input: a packet whose declared length runs past the end of the input gives what the
 * input still holds; a packet declared shorter than its own header gives no payload; a header cut
 * short by the end of the input ends the pass normally.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DEMUX_API __attribute__((visibility("default")))
#else
#define DEMUX_API
#endif

/* Result bits of a successful pass. */
#define DEMUX_MPEG1_VIDEO 1
#define DEMUX_MPEG2_VIDEO 2
#define DEMUX_MPEG_AUDIO 4
#define DEMUX_AC3_AUDIO 8
#define DEMUX_LPCM_AUDIO 16

/* Result codes of a failed pass (always negative). */
#define DEMUX_NO_PACK_START (-1)        /* the input ended before a pack start code 00 00 01 BA */
#define DEMUX_BAD_MPEG1_PES (-2)        /* an MPEG-1 PES header is malformed */
#define DEMUX_PACK_HEADER_FIELD (-3)    /* a PES extension carries a pack header field */
#define DEMUX_VIDEO_SCRAMBLED (-4)      /* PES_scrambling_control != 0 on stream 0xE0 */
#define DEMUX_AUDIO_SCRAMBLED (-5)      /* PES_scrambling_control != 0 on stream 0xC0 or 0xBD */
#define DEMUX_TRANSPORT_STREAM (-6)     /* a byte 0x47 came before the first pack start code */
/* -7 and -8 are used by the callers (no video output; not a program stream); never returned. */
#define DEMUX_INCOMPLETE (-9)           /* the pass ended (program end code 00 00 01 B9 or end of
                                           input) before the input had been read to its end */
#define DEMUX_INPUT_ERROR (-10)         /* the input cannot be opened or read */
#define DEMUX_OUTPUT_ERROR (-11)        /* an output cannot be created or written (disk full,
                                           no permission, name too long for the system, ...) */
#define DEMUX_OUTPUT_IS_INPUT (-12)     /* an output name names the input file itself; the input
                                           is left untouched */
#define DEMUX_NO_MEMORY (-13)           /* the pass buffers (1 MiB + 2 x 4 MiB) cannot be had */
#define DEMUX_NO_VIDEO_DATA (-14)       /* the stream gave no video bytes (no video packets, or cut
                                           short before the first one) */
#define DEMUX_AUDIO_TOO_LARGE (-15)     /* the LPCM audio is larger than a WAV file can describe */
#define DEMUX_OUTPUT_EXISTS (-16)       /* DEMUX_NO_REPLACE was given and an output exists */
#define DEMUX_CANCELLED (-17)           /* the cancel procedure asked the pass to stop */

/* Flags of DeMultiplexExFlags and DeMultiplexVideoFlags. */
#define DEMUX_NO_REPLACE 1u             /* never replace an existing file with an output */

/* kind values of the progress procedure. */
#define DEMUX_PROGRESS_START 0
#define DEMUX_PROGRESS_BLOCK 1

/*
 * Progress procedure, called synchronously on the caller's thread from inside a pass:
 *   (context, 0, 0) once, after the input has been opened and its size measured;
 *   (context, 1, n) after the n-th block of 1 MiB (1, 2, 3 ...) has been read; the last block
 *                   may be shorter. A pass over n bytes gives ceil(n / 1048576) such calls.
 * The procedure must return normally (no exception, no longjmp) and must not start a pass.
 */
typedef void (*DeMuxProgressProc)(void* context, int32_t kind, int32_t value);

/*
 * Cancel procedure, called synchronously on the caller's thread from inside a pass with the
 * context of the progress procedure: once before the first block of 1 MiB is read and once before
 * each further block. A nonzero answer stops the pass at once: it fails with DEMUX_CANCELLED and
 * leaves no output behind (an existing file of an output's name stays as it was). The same rules
 * as for the progress procedure apply.
 */
typedef int32_t (*DeMuxCancelProc)(void* context);

/*
 * One demultiplexing pass of inputName into outputBase + extension (see above).
 * progress may be NULL; context is handed to it unchanged.
 * Returns the result bits (> 0) or one of the negative codes above.
 */
DEMUX_API int32_t DeMultiplexEx(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                void* context);

/* The same pass as DeMultiplexEx; flags is 0 or DEMUX_NO_REPLACE. */
DEMUX_API int32_t DeMultiplexExFlags(const char* inputName, const char* outputBase, uint32_t flags,
                                     DeMuxProgressProc progress, void* context);

/* The same pass with flags 0 or DEMUX_NO_REPLACE and a cancel procedure (may be NULL). */
DEMUX_API int32_t DeMultiplexExCancel(const char* inputName, const char* outputBase, uint32_t flags,
                                      DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context);

/* The same pass as DeMultiplexEx, with the same outputs and results. */
DEMUX_API int32_t DeMultiplexVOB(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                 void* context);

/*
 * Writes the video stream (0xE0) of a program stream to outputName, taken as it stands (no
 * extension appended); no audio output is made, no progress is reported and the stream table of
 * StreamFound is left as it was. The input must be readable, begin with a pack start code
 * 00 00 01 BA and hold a sequence header start code 00 00 01 B3 after its first four bytes;
 * otherwise nothing is created. Returns 1 when the output was written and is not empty; else 0,
 * and no output is left behind.
 */
DEMUX_API uint8_t DeMultiplexVideo(const char* inputName, const char* outputName);
/* The same with flags 0 or DEMUX_NO_REPLACE. */
DEMUX_API uint8_t DeMultiplexVideoFlags(const char* inputName, const char* outputName, uint32_t flags);

/*
 * 1 when a packet with stream id streamId (0..255) was met during the last pass of
 * DeMultiplexEx / DeMultiplexVOB, else 0. Valid from the return of a pass until the next pass
 * starts; 0 for every id before the first pass.
 *
 * subStreamId narrows the answer for private stream 1 (streamId 0xBD) in MPEG-2 program streams:
 *   -1           any packet of private stream 1;
 *   0x80         a packet of any AC-3 sub-stream 0x80..0x87;
 *   0xA0         a packet of any LPCM sub-stream 0xA0..0xAF;
 *   other 0..255 a packet of exactly that sub-stream.
 * Sub-streams of MPEG-1 program streams are not read, so narrowed questions answer 0 there.
 * For every other stream id subStreamId is ignored.
 */
DEMUX_API uint8_t StreamFound(int32_t streamId, int32_t subStreamId);

/*
 * Removes the temporary files of the passes now running, for a program's signal handler: it is
 * async-signal-safe (only unlink is called). The pass itself is not stopped.
 */
DEMUX_API void DeMuxRemoveTemporaries(void);

/*
 * The errno value of the last DEMUX_OUTPUT_ERROR (ENOSPC for a full disk, EACCES, ...); 0 when
 * the last pass had none.
 */
DEMUX_API int32_t DeMuxLastOutputErrno(void);

#ifdef __cplusplus
}
#endif

#endif
