#pragma once
// Turning an MPEG-1 video into an MPEG-2 elementary stream through the encoder program: what the
// transcoder dialog shows and accepts, the job it makes, and the run.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/Mpeg2Unit.h"

namespace fw {

class TProgramRunner;

// What the dialog shows for a source, and which of its values make an automatic job.
struct TTranscoderForm {
    std::string Mpeg1FileName;
    std::string SaveName;                  // the source with extension ".m2v"
    int Mpeg1FrameWidth = 0;
    int Mpeg1FrameHeight = 0;
    int64_t SourceBitRate = 0;             // bits per second, from the sequence header
    std::string FrameRateText;             // "25.00 fps", ..., "????? fps"
    bool FrameRateAccepted = false;        // codes 3 to 5; else shown red
    bool Pal = false;                      // code 3
    std::vector<std::string> FrameSizes;   // "720 x 576", "704 x 576", "352 x 576" or the 480 lines
    std::string AspectText;                // "4:3", "16:9", "2.21:1", "1:1" or the code
    bool AspectAccepted = false;           // codes 2, 3, 6, 8, 12, 13, 14, 40, 44; else shown red
    int SourceAspect = 0;
    int TargetAspect = 2;                  // MPEG-2 aspect code: 2 for 4:3, 3 for 16:9
    std::string TargetAspectText;          // "4:3" or "16:9"

    // Both the rate and the aspect are accepted: the encoder runs without its window.
    bool Automatic() const { return FrameRateAccepted && AspectAccepted; }
};

TTranscoderForm FillTranscoderForm(const std::string& mpeg1Path, const TSequenceHeader& sequence);

// "23.98 fps" ... "60.00 fps" for codes 1 to 8, else "????? fps".
std::string TranscoderFrameRateText(int code);

// The user's choices in the dialog.
struct TTranscodeChoice {
    int FrameSize = 0;          // index into FrameSizes: 720, 704 or 352 pixels wide
    int BitRateKbit = 6000;     // Mpeg2Bitrate
    bool AdvancedSettings = false;
    std::string SaveName;       // empty: the form's
};

// 1400 to 9800 kbit/s in steps of 100.
int ValidTranscodeBitRate(int kbit);

struct TTranscodeJob {
    int Width = 720;
    int Height = 576;
    int TargetAspect = 2;
    int BitRateKbit = 6000;
    std::string Output;         // the save name with extension ".m2v"
    bool EncodeAtOnce = true;   // automatic job and no advanced settings
};

TTranscodeJob MakeTranscodeJob(const TTranscoderForm& form, const TTranscodeChoice& choice);

// The dialog: shows the form, lets the user choose; false when cancelled.
class TTranscoderDialog {
public:
    virtual ~TTranscoderDialog() = default;
    virtual bool Execute(const TTranscoderForm& form, TTranscodeChoice& choice) = 0;
};

struct TTranscodeEnvironment {
    bool EncoderMode = false;   // JacketSaveOption is "encoded images"
    std::string EncoderPath;
    std::function<void(const std::string&)> OnEncoderLine;   // the encoder's progress lines
};

// A video converted earlier is opened instead of converting again, but only a conversion known to
// come from it: the one its conversion record names, while the source and the conversion are both
// unchanged since the conversion completed (same size and modification time). Otherwise the name
// as given: a ".m2v" namesake without a matching record may be any file of the user's.
std::string ReuseTranscodedVideo(const std::string& videoName);

// The conversion record of a source: its name with ".conversion" appended, beside it. It holds
// the size and modification time of the source and of its conversion when the conversion
// completed, and the conversion's name (without folder when it lies beside the source).
std::string ConversionRecordName(const std::string& mpeg1Path);
// Writes the record for a conversion that has just completed; false when it cannot be written
// (the conversion is then simply not reused later).
bool WriteConversionRecord(const std::string& mpeg1Path, const std::string& output);
// The conversion the record names while it and the source still match the record, else "".
std::string RecordedConversion(const std::string& mpeg1Path);

// The name a new conversion of the source is proposed under, one that replaces no file: the
// source with extension ".m2v", or, when that file exists, "NAME_2.m2v", "NAME_3.m2v" and so on.
std::string FreeConversionName(const std::string& mpeg1Path);

// Runs a job the dialog settled: writes it in a private folder, runs the encoder (its progress
// lines go to environment.OnEncoderLine) and removes the job. True when the encoder left a
// non-empty output, whose full path is then in output, and its conversion record is written. On
// failure (or a cancelled runner) neither the output nor the encoder's hidden partial file is left
// behind; error says why.
bool RunTranscodeJob(const std::string& mpeg1Path, const TTranscoderForm& form, const TTranscodeJob& job,
                     const TTranscodeEnvironment& environment, TProgramRunner& runner, std::string& output,
                     std::string* error = nullptr);

// The whole detour: false at once outside encoder mode, without the encoder program or without a
// frame rate code; false when the dialog is cancelled, the job cannot be written, or the encoder
// leaves an empty or no output. On success output holds the MPEG-2 file to open instead.
bool TranscodeToMpeg2(const std::string& mpeg1Path, const TSequenceHeader& sequence,
                      const TTranscodeEnvironment& environment, TTranscoderDialog& dialog, TProgramRunner& runner,
                      std::string& output, std::string* error = nullptr);

} // namespace fw
