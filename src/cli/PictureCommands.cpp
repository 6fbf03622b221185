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

namespace fw::cli {
namespace {

// Everything that can be refused from the arguments and file names is refused before the session
// is opened, so a mistyped option costs no decoding.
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
    // The position in the list is the size option itself: "quarter" gives 2, and -1 remains when
    // no name matches. The order of the names therefore matters, as the number goes on to both
    // ChapterImageSize and CaptureFrame.
    int sizeOption = -1;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == sizeText)
            sizeOption = static_cast<int>(i);
    if (sizeOption < 0)
        return Fail("Unknown size " + sizeText + " (full, half, quarter or eighth)");
    // As with the size, a negative result marks an unknown name; the default applies when --filter
    // is not given.
    const int filter = FilterByName(a.Value("--filter", "Lanczos3"));
    if (filter < 0)
        return Fail("Unknown filter " + a.Value("--filter") +
                    " (Box, Triangle, Hermite, Bell, B-Spline, Lanczos3 or Mitchell)");
    // The capture never replaces the video or its index, nor an existing file unless asked to.
    const std::string out = a.Value("-o", SuggestedCaptureName(name, frame) + ".jpg");
    // The input is checked first, so a bad video name is reported before any complaint about the
    // output.
    if (int rc = CheckVideoInput(name))
        return rc;
    // The first list holds the files to protect, the video and its index, and the second the file
    // to be written. -y and --overwrite mean the same.
    if (int rc = CheckOutputs({{name, VideoIndexFileName(name)}, {out}}, a.Has("-y") || a.Has("--overwrite")))
        return rc;
    TEditorSession session(CommandServices());
    if (int rc = OpenDisplayedInSession(session, name))
        return rc;
    // CaptureFrame takes no frame number, so the wanted frame has to be on the display before it
    // is called.
    if (int rc = ShowFrameInSession(session, frame))
        return rc;
    // This size is for the report only; the capture gets the size option, not these numbers. It
    // can be worked out only now, because it needs the sequence header and the picture size of the
    // opened video.
    const TImageSize size = ChapterImageSize(session.SequenceHeader().AspectRatio, session.Display().PictureWidth,
                                             session.Display().PictureHeight, sizeOption);
    const TCommandResult captured = session.CaptureFrame(out, sizeOption, filter);
    if (!captured.Ok)
        return Fail(captured.Message);
    if (a.Has("--json")) {
        TJsonWriter j;
        // The casts pick the int64_t overload of Value, whatever integer type the fields have.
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

// Shows the start frame, runs the session's search from there and reports both the outcome and the
// brightness measured. Finding nothing is a normal result and also returns 0.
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
    // Has is asked first, so a missing --from leaves the start at frame 0 instead of failing on an
    // empty text.
    if (a.Has("--from") && !ParseFrame(a.Value("--from"), from))
        return Fail("Not a frame number: " + a.Value("--from"));
    TEditorSession session(CommandServices());
    if (int rc = OpenDisplayedInSession(session, name))
        return rc;
    // FindBlackFrame is given no start frame; showing one first is what sets the place to search
    // from.
    if (int rc = ShowFrameInSession(session, from))
        return rc;
    // The options are read, changed in one field and set again, which leaves the others as they
    // were. This must come before the search. Without --p-frames the command sets CutOnIFramesOnly
    // to true.
    TEditOptions options = session.EditOptions();
    options.CutOnIFramesOnly = !a.Has("--p-frames");
    session.SetEditOptions(options);
    session.FindBlackFrame(TBlackFrameSettings{}, a.Has("--end"));
    // r and b are references to the result of this one search, read while the session is still in
    // scope.
    const TBlackSearchResult& r = session.LastBlackSearch();
    const TBrightness& b = r.Brightness;
    if (a.Has("--json")) {
        TJsonWriter j;
        // "frame" and the brightness values are written even when nothing was found, so a reader
        // of the JSON has to look at "found" first.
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
        // EndMode comes from the result, not from the option, and picks the wording for both
        // outcomes.
        if (r.Found)
            std::cout << (r.EndMode ? "End of black stretch at frame " : "Black frame at frame ") << r.Frame << '\n';
        else
            std::cout << (r.EndMode ? "The black stretch runs to the end" : "No black frame found") << '\n';
        // The brightness line follows in either case, so a failed search still shows what was
        // measured.
        std::cout << b.PixelCountText() << " maximum " << b.Maximum << ", minimum " << b.Minimum << ", average "
                  << b.Average << ", share " << b.Share << "%\n";
    }
    return 0;
}

// Both commands of these handlers are registered by objects built at program start-up; the first
// string is the word typed on the command line.
const TCliRegistrar RegisterGrab({"grab", "grab VIDEO FRAME [-o FILE.jpg] [-y] [--size S] [--filter F]  save a frame as JPEG",
                                  RunGrab});
const TCliRegistrar RegisterBlack({"black", "black VIDEO [--from FRAME] [--end]  search the next black frame",
                                   RunBlack});

} // namespace
} // namespace fw::cli
