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
 * input still holds; a packet declared shorter than its own header, or whose header fields run
 * past its header data length, gives no payload, and the next item is searched for from the byte
 * after its start code; a header cut short by the end of the input ends the pass normally.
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
#define DEMUX_DTS_AUDIO 32   /* only with a choice of audio streams (DeMultiplexStreams) */
#define DEMUX_SUBPICTURES 64 /* VobSub pairs written (DeMultiplexStreams with Subpictures) */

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
 * A program stream pass with a choice of audio streams. Each stream taken is written to a file
 * of its own, base + "_a" + track [+ "_" + language] + extension. The track numbers: with
 * DiscNumbers (a DVD title read with its IFO files) the stream's number as the disc counts its
 * audio streams: MPEG audio 0xC0 + n, AC-3 0x80 + n, DTS 0x88 + n and LPCM 0xA0 + n (sub-streams
 * of private stream 1) are track n + 1. Otherwise 1, 2 ... in the order the audio streams are
 * first met, whatever their kind, so that no two share a number (ffmpeg and other muxers number
 * the streams of each kind from 0: AC-3 0x80 and MPEG audio 0xC0 side by side). A track number
 * in Audio is taken by the same rule. Extensions: ".mpa", ".ac3",
 * ".dts" (the DTS frames as they stand) and ".wav" (as for DeMultiplexEx). The languages come
 * from the caller (a DVD's IFO files), by track number. MPEG audio streams 0xC1 .. 0xDF are read
 * too; in MPEG-1 program streams only MPEG audio is. The video output and every other rule are
 * those of DeMultiplexEx; a stream asked for that the input does not hold gives no file.
 */
typedef struct DeMuxPsOptions {
    uint32_t Flags;     /* 0 or DEMUX_NO_REPLACE */
    int32_t AudioCount; /* 0: DeMultiplexEx's own choice and names (also with Subpictures);
                           DEMUX_ALL_AUDIO (-1): every audio stream; 1 .. 16: the first AudioCount
                           entries of Audio; -2: no audio stream (video and sub-pictures only) */
    int32_t Audio[16];  /* track numbers 1 .. 32, or stream ids: 0x80 .. 0xAF (sub-streams of
                           private stream 1) and 0xC0 .. 0xDF (MPEG audio) */
    char Languages[32][4]; /* by track number - 1: "en", "de" ...; "" where none */
    /* Nonzero: each sub-picture stream (sub-streams 0x20 .. 0x3F of private stream 1 in MPEG-2
       program streams) is written as a VobSub pair, base + "_s" + (n + 1) [+ "_" + language] +
       ".idx" / ".sub": the .sub file holds its packets with their payload as it stands, each in
       a pack of its own; the .idx file the picture size (of the video's first sequence header),
       the palette, the language and a line per packet that carries a time stamp: its time from
       the first video time stamp and its place in the .sub file. */
    int32_t Subpictures;
    char SubpictureLanguages[32][4]; /* by sub-stream - 0x20 */
    int32_t HavePalette;             /* nonzero: Palette holds the DVD's colours, else greys */
    uint32_t Palette[16];            /* 0x00YYCrCb, as a DVD's program chain gives them */
    int32_t DiscNumbers; /* nonzero: tracks are numbered as a DVD's IFO numbers its audio streams
                            (see above); 0: in the order the streams are first met */
} DeMuxPsOptions;

typedef struct DeMuxPsTrack {
    int32_t StreamId;    /* 0xBD or 0xC0 .. 0xDF */
    int32_t SubStreamId; /* of 0xBD, else -1 */
    int32_t Track;
    char Output[32];     /* what was appended to the output base; "" when nothing was written */
    int64_t Bytes;
} DeMuxPsTrack;

typedef struct DeMuxPsSubpicture {
    int32_t SubStreamId; /* 0x20 .. 0x3F */
    char Output[32];     /* appended to the output base before ".idx" / ".sub"; "" when not written */
    int32_t Units;       /* lines of the index */
} DeMuxPsSubpicture;

typedef struct DeMuxPsInfo {
    int32_t TrackCount;
    DeMuxPsTrack Tracks[16]; /* in the order the streams were first met */
    int32_t SubpictureCount;
    DeMuxPsSubpicture Subpictures[32];
} DeMuxPsInfo;

DEMUX_API int32_t DeMultiplexStreams(const char* inputName, const char* outputBase, const DeMuxPsOptions* options,
                                     DeMuxPsInfo* info, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                                     void* context);

/*
 * The audio streams of a program stream as its first limit bytes show them (limit <= 0: 16 MiB),
 * in the order first met and numbered as DeMultiplexStreams numbers them without DiscNumbers:
 * what a caller lists to let the user choose before the pass. MPEG audio 0xC0 .. 0xDF; in MPEG-2
 * program streams also the sub-streams of private stream 1: AC-3 0x80 .., DTS 0x88 .., LPCM
 * 0xA0 ... Returns 0, DEMUX_INPUT_ERROR or DEMUX_NO_PACK_START (no pack header in those bytes).
 */
typedef struct DeMuxPsStream {
    int32_t StreamId;    /* 0xBD or 0xC0 .. 0xDF */
    int32_t SubStreamId; /* of 0xBD, else -1 */
    int32_t Id;          /* what DeMuxPsOptions.Audio takes for this stream: SubStreamId or StreamId */
    int32_t Track;       /* 1, 2 ... in the order first met */
    int32_t Kind;        /* DEMUX_KIND_MPEG_AUDIO, _AC3, _DTS or _LPCM */
    char Codec[24];      /* "MPEG audio", "AC-3", "DTS", "LPCM" */
} DeMuxPsStream;

typedef struct DeMuxPsListing {
    int32_t StreamCount;
    DeMuxPsStream Streams[32];
} DeMuxPsListing;

DEMUX_API int32_t DeMuxProbeStreams(const char* inputName, int64_t limit, DeMuxPsListing* listing);

/*
 * A program stream read through the caller's procedure in place of a file: a DVD title's cells
 * in their order, say, which may lie in several VOB files. read(readContext, buffer, position,
 * count) fills buffer with count bytes of the stream from position (0 <= position, position +
 * count <= size) and returns count, fewer only where the stream ends, or -1 when it cannot be
 * read (the pass then fails with DEMUX_INPUT_ERROR). Reads go forward in blocks of 1 MiB, with
 * look-aheads of a few bytes beyond the current block; the procedure is called on the caller's
 * thread. Everything else is as for DeMultiplexStreams (options may be NULL).
 */
typedef int64_t (*DeMuxReadProc)(void* readContext, uint8_t* buffer, int64_t position, int64_t count);

DEMUX_API int32_t DeMultiplexStreamsFrom(DeMuxReadProc read, void* readContext, int64_t size, const char* outputBase,
                                         const DeMuxPsOptions* options, DeMuxPsInfo* info,
                                         DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context);

/*
 * Transport streams (DVB and TV card recordings: .ts, .m2ts, .trp) of 188-byte packets, 192-byte
 * packets (a 4-byte prefix before each, as in .m2ts) or 204-byte packets (16 bytes of parity
 * behind each).
 *
 * One program is demultiplexed: its first video stream and the audio streams chosen. The outputs
 * are the PES payloads of their PID concatenated in stream order, as a stream copy writes them:
 *
 *   bit  1  MPEG-1 video          base + ".m1v"
 *   bit  2  MPEG-2 video          base + ".m2v"
 *   bit  4  MPEG audio            base + ".mpa"        (default choice)
 *   bit  8  AC-3 audio            base + ".ac3"        (default choice)
 *           chosen audio tracks   base + "_a" + track [+ "_" + language] + ".mpa" / ".ac3"
 *
 * The audio streams of a program are numbered 1, 2 ... in the order of its PMT (all audio
 * streams, also those of kinds not taken); the language is the PMT's ISO 639 code, in two letters
 * where there are two ("en"), else in three. MPEG audio and AC-3 are taken; AAC, E-AC-3, DTS and
 * LPCM are listed but not taken, and DVB subtitles and teletext are passed over. A program whose
 * video is H.264, HEVC, MPEG-4 or VC-1 is refused with DEMUX_UNSUPPORTED_CODEC and the info names
 * the codec. Outputs follow the rules of the program stream pass: temporary names, renamed when
 * the pass has succeeded, nothing left behind otherwise; a chosen track without any data gives
 * no file.
 *
 * Damage: a packet flagged with a transport error is dropped, a continuity gap is counted and the
 * stream goes on, a lost sync byte is searched for again, a PES packet whose header is broken is
 * passed over; the counts are in the info. Scrambled packets of a PID taken end the pass with
 * DEMUX_VIDEO_SCRAMBLED or DEMUX_AUDIO_SCRAMBLED.
 */
#define DEMUX_UNSUPPORTED_CODEC (-18)   /* the program's video (or a chosen audio stream) is of a
                                           kind not taken; DeMuxTsInfo names it */
#define DEMUX_NO_SUCH_PROGRAM (-19)     /* no program tables, or not the program asked for */
/* -20 and -21 are used by the callers; never returned. */
#define DEMUX_NO_SUCH_AUDIO (-22)       /* an audio stream asked for is not in the program */
#define DEMUX_NOT_TRANSPORT_STREAM (-23) /* no transport stream packets were found */

#define DEMUX_TS_MAX_STREAMS 64
#define DEMUX_TS_MAX_PROGRAMS 32
#define DEMUX_TS_MAX_AUDIO 16
#define DEMUX_ALL_AUDIO (-1)

/* Kind values of DeMuxTsStream. */
#define DEMUX_KIND_OTHER 0
#define DEMUX_KIND_MPEG1_VIDEO 1
#define DEMUX_KIND_MPEG2_VIDEO 2
#define DEMUX_KIND_MPEG4_VIDEO 3
#define DEMUX_KIND_H264 4
#define DEMUX_KIND_HEVC 5
#define DEMUX_KIND_VC1 6
#define DEMUX_KIND_MPEG_AUDIO 7
#define DEMUX_KIND_AC3 8
#define DEMUX_KIND_EAC3 9
#define DEMUX_KIND_DTS 10
#define DEMUX_KIND_AAC 11
#define DEMUX_KIND_LPCM 12
#define DEMUX_KIND_DVB_SUBTITLE 13
#define DEMUX_KIND_TELETEXT 14

typedef struct DeMuxTsStream {
    int32_t Program;    /* program_number */
    int32_t Pid;
    int32_t StreamType; /* stream_type of the PMT */
    int32_t Kind;       /* DEMUX_KIND_* */
    int32_t Track;      /* audio: its number in the program (1, 2 ...); else 0 */
    char Language[4];   /* "en", "deu" ...; "" when the PMT gives none */
    char Codec[24];     /* "MPEG-2 video", "H.264", "AC-3", "AAC", "DVB subtitles" ... */
    char Output[32];    /* what was appended to the output base (".m2v", "_a2_de.ac3"); "" if none */
    int64_t Bytes;      /* bytes written to that output */
} DeMuxTsStream;

#define DEMUX_TS_MAX_JOIN_NOTES 64

/* What was done to one audio track at one join of recordings. */
typedef struct DeMuxTsJoin {
    int32_t Join;     /* 1 for the recording's first join, 2 for the next ... */
    int32_t Track;    /* the audio track (DeMuxTsStream.Track) */
    int32_t Dropped;  /* whole frames left out at the start of the audio after the join */
    int32_t Inserted; /* silent frames put in before it */
    int32_t Short;    /* frames that were missing but could not be made (no frame of the track
                         had been read yet): the audio after the join runs this many frames early */
} DeMuxTsJoin;

typedef struct DeMuxTsInfo {
    int32_t PacketSize;  /* 188, 192 or 204; 0 when no packets were found */
    int32_t Program;     /* the program demultiplexed (or refused); 0 when none */
    int32_t ProgramCount;
    int32_t Programs[DEMUX_TS_MAX_PROGRAMS]; /* program numbers in the order of the PAT */
    int32_t StreamCount;
    DeMuxTsStream Streams[DEMUX_TS_MAX_STREAMS]; /* of every program, in PAT and PMT order */
    int32_t Refused;     /* index in Streams of the stream refused with DEMUX_UNSUPPORTED_CODEC, or -1 */
    int64_t Packets;         /* packets read */
    int64_t ErrorPackets;    /* transport_error_indicator set: dropped */
    int64_t ContinuityGaps;  /* packets missing by the continuity counter */
    int64_t Resyncs;         /* times the sync byte was lost and found again */
    int64_t SkippedBytes;    /* bytes outside whole packets */
    int64_t DamagedPes;      /* PES packets with a broken header, passed over */
    int64_t Discontinuities; /* discontinuity indicators met */
    int64_t Joins;           /* places where the video's time stamps jump (by more than a second, or
                                back): recordings joined. At each one the audio is kept in step with
                                the video: whole audio frames are left out where the audio written so
                                far runs on past the video's end, or silent frames put in where it
                                stops short, so that each track's running time after the join is
                                within half a frame of where its time stamps place it against the
                                video. Never more than 10 s are dropped or inserted at a join (time
                                stamps further apart are left as they are), nor more silence than
                                the track had before the join. JoinNotes says what was done. */
    int32_t JoinNoteCount;   /* entries in JoinNotes: one per join and audio track written, the
                                first DEMUX_TS_MAX_JOIN_NOTES of them */
    DeMuxTsJoin JoinNotes[DEMUX_TS_MAX_JOIN_NOTES];
} DeMuxTsInfo;

typedef struct DeMuxTsOptions {
    uint32_t Flags;     /* 0 or DEMUX_NO_REPLACE */
    int32_t Program;    /* program_number; 0 = the first program of the PAT that has a video stream */
    int32_t AudioCount; /* 0: the default, the program's first audio stream of a kind taken, named
                           base + ".mpa" / ".ac3"; DEMUX_ALL_AUDIO: every audio stream of a kind taken;
                           1 .. DEMUX_TS_MAX_AUDIO: the first AudioCount entries of Audio */
    int32_t Audio[DEMUX_TS_MAX_AUDIO]; /* a track number (1 ..) or a PID (16 .. 8190) */
} DeMuxTsOptions;

/*
 * Reads the program tables at the start of a transport stream (up to 32 MiB) into info; no
 * output is made. Returns 0, DEMUX_NOT_TRANSPORT_STREAM, DEMUX_NO_SUCH_PROGRAM (no PAT or PMT
 * found) or DEMUX_INPUT_ERROR.
 */
DEMUX_API int32_t DeMuxProbeTransport(const char* inputName, DeMuxTsInfo* info);

/*
 * One pass over a transport stream (see above). options may be NULL (the defaults), info may be
 * NULL; progress and cancel as for DeMultiplexExCancel. Returns the result bits or a negative
 * code.
 */
DEMUX_API int32_t DeMultiplexTransport(const char* inputName, const char* outputBase, const DeMuxTsOptions* options,
                                       DeMuxTsInfo* info, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                                       void* context);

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
