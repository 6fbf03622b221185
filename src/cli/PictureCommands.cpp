// grab and black: one frame decoded through the decoder module as the editor does it, saved as a
// JPEG capture; the black frame search from a frame.

#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"
#include "preview/BlackFrame.h"
#include "preview/FrameGrab.h"
#include "stream/FileError.h"
#include "stream/FrameIndexTable.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {
namespace {

// The video opened as the editor opens it: index, frame table, decoder and a display in memory.
struct TOpenVideo {
    TVideoStreamFlags Flags;
    TVideoAnalysis Analysis;
    TFrameIndexTable Table;
    TMpeg2Decoder Decoder;
    TMemoryScreen Screen;
    TMpeg2Window Window{Decoder, Screen, nullptr, nullptr};
};

int OpenForCli(const std::string& name, TOpenVideo& v)
{
    if (int rc = CheckVideoInput(name))
        return rc;
    if (AnalyseVideo(name, false, v.Flags, v.Analysis) != VideoAnalysed)
        return Fail("No in-memory frame index list has been created. (" + name + ")");
    TFrameRateState rates;
    TVideoStreamFlags flags = v.Flags;
    FillFrameIndexTable(v.Analysis.FrameList, rates, flags, v.Table);
    if (!v.Decoder.Load())
        return Fail("Can not initialise decoder (" + v.Decoder.LoadError() + ")");
    v.Window.OpenRetryDelayMs = 0;
    v.Window.InitVideoDisplay();
    if (!v.Window.OpenVideoFile(name))
        return Fail("Unable to open file " + name + ".");
    v.Window.SetDisplayGeometry(&v.Analysis.SequenceHeader, TDisplayRect{0, 0, 496, 279}, 1.0);
    return 0;
}

bool ParseFrame(const std::string& text, int64_t& frame)
{
    try {
        size_t used = 0;
        frame = std::stoll(text, &used);
        return used == text.size() && frame >= 0;
    } catch (...) {
        return false;
    }
}

int RunGrab(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite"}, {"-o", "--size", "--filter"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 2)
        return Fail("usage: framewright-cli grab VIDEO FRAME [-o FILE.jpg] [-y|--overwrite] "
                    "[--size full|half|quarter|eighth] [--filter NAME]");
    const std::string& name = a.Positional[0];
    int64_t frame = 0;
    if (!ParseFrame(a.Positional[1], frame))
        return Fail("Not a frame number: " + a.Positional[1]);
    const std::string sizeText = a.Value("--size", "full");
    const std::vector<std::string> sizes{"full", "half", "quarter", "eighth"};
    int sizeOption = -1;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == sizeText)
            sizeOption = static_cast<int>(i);
    if (sizeOption < 0)
        return Fail("Unknown size " + sizeText + " (full, half, quarter or eighth)");
    const int filter = FilterByName(a.Value("--filter", "Lanczos3"));
    if (filter < 0)
        return Fail("Unknown filter " + a.Value("--filter") +
                    " (Box, Triangle, Hermite, Bell, B-Spline, Lanczos3 or Mitchell)");
    // The capture never replaces the video or its index, nor an existing file unless asked to.
    const std::string out = a.Value("-o", SuggestedCaptureName(name, frame) + ".jpg");
    if (int rc = CheckVideoInput(name))
        return rc;
    if (int rc = CheckOutputs({{name, VideoIndexFileName(name)}, {out}}, a.Has("-y") || a.Has("--overwrite")))
        return rc;
    TOpenVideo v;
    if (int rc = OpenForCli(name, v))
        return rc;
    if (frame >= v.Table.RowCount())
        return Fail("Frame " + std::to_string(frame) + " is beyond the last frame " +
                    std::to_string(v.Table.RowCount() - 1));
    if (!DecodeFrameAt(v.Window, FrameRowsOf(v.Table), v.Analysis.HeaderList, frame) ||
        v.Window.CurrentFrame != frame || !v.Window.LastPicture)
        return Fail("Frame " + std::to_string(frame) + " could not be decoded");
    const int aspect = v.Analysis.SequenceHeader.AspectRatio;
    const TImageSize size = ChapterImageSize(aspect, v.Window.PictureWidth, v.Window.PictureHeight, sizeOption);
    try {
        SaveResizedJpeg(CaptureVideoArea(v.Window, CaptureModeForAspect(aspect)), size.Width, size.Height, out, filter);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", name)
            .Value("frame", frame)
            .Value("output", out)
            .Value("width", static_cast<int64_t>(size.Width))
            .Value("height", static_cast<int64_t>(size.Height))
            .Value("filter", std::string(FilterName(filter)))
            .EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::cout << "Frame " << frame << " saved as " << out << " (" << size.Width << "x" << size.Height << ", "
                  << FilterName(filter) << ")\n";
    }
    return 0;
}

int RunBlack(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "--end", "--p-frames"}, {"--from"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli black VIDEO [--from FRAME] [--end] [--p-frames]");
    const std::string& name = a.Positional[0];
    int64_t from = 0;
    if (a.Has("--from") && !ParseFrame(a.Value("--from"), from))
        return Fail("Not a frame number: " + a.Value("--from"));
    TOpenVideo v;
    if (int rc = OpenForCli(name, v))
        return rc;
    const int64_t lastFrame = v.Table.RowCount() - 1;
    if (from > lastFrame)
        return Fail("Frame " + std::to_string(from) + " is beyond the last frame " + std::to_string(lastFrame));
    const TFrameRowsView rows = FrameRowsOf(v.Table);
    if (!DecodeFrameAt(v.Window, rows, v.Analysis.HeaderList, from))
        return Fail("Frame " + std::to_string(from) + " could not be decoded");
    v.Window.LastBlackResult = a.Has("--end");
    const TBlackFrameSettings settings;
    const TBlackSearchResult r = SearchBlackFrame(v.Window, rows, v.Analysis.HeaderList, settings,
                                                  !a.Has("--p-frames"), from, lastFrame);
    const TBrightness& b = r.Brightness;
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", name)
            .Value("from", from)
            .Value("mode", r.EndMode ? "end" : "black")
            .Value("found", r.Found)
            .Value("frame", r.Frame)
            .Value("samples", b.Samples)
            .Value("share", static_cast<int64_t>(b.Share))
            .Value("average", static_cast<int64_t>(b.Average))
            .Value("minimum", static_cast<int64_t>(b.Minimum))
            .Value("maximum", static_cast<int64_t>(b.Maximum))
            .EndObject();
        std::cout << j.Text() << '\n';
    } else {
        if (r.Found)
            std::cout << (r.EndMode ? "End of black stretch at frame " : "Black frame at frame ") << r.Frame << '\n';
        else
            std::cout << (r.EndMode ? "The black stretch runs to the end" : "No black frame found") << '\n';
        std::cout << b.PixelCountText() << " maximum " << b.Maximum << ", minimum " << b.Minimum << ", average "
                  << b.Average << ", share " << b.Share << "%\n";
    }
    return 0;
}

const TCliRegistrar RegisterGrab({"grab", "grab VIDEO FRAME [-o FILE.jpg] [-y] [--size S] [--filter F]  save a frame as JPEG",
                                  RunGrab});
const TCliRegistrar RegisterBlack({"black", "black VIDEO [--from FRAME] [--end]  search the next black frame",
                                   RunBlack});

} // namespace
} // namespace fw::cli
