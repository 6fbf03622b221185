// jacket: the jacket picture files made from a picture file or a frame of a video, as the Jacket
// page saves them.

#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "preview/FrameGrab.h"
#include "pictures/EncoderProcess.h"
#include "pictures/ImageResize.h"
#include "pictures/JacketPictures.h"

namespace fw::cli {
namespace {

// VIDEO:FRAME when the part before the last colon is an existing file and the rest a frame number.
bool SplitVideoFrame(const std::string& arg, std::string& video, int64_t& frame)
{
    // The last colon splits, so names with colons still work: "clip:1.m2v:120" is frame 120 of
    // "clip:1.m2v". A colon at the very start leaves no file name and is refused.
    const size_t colon = arg.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::error_code ec;
    // Set even when the result is false, so the caller may use video and frame only after true. A
    // picture file with a colon in its name then falls back to being read as a picture.
    video = arg.substr(0, colon);
    return std::filesystem::is_regular_file(video, ec) && ParseFrame(arg.substr(colon + 1), frame);
}

int RunJacket(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "--pal", "--ntsc", "--both", "--encoded", "-y", "--overwrite"},
                   {"-o", "--encoder", "--filter"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1 || !a.Has("-o"))
        return Fail("usage: framewright-cli jacket PICTURE|VIDEO:FRAME -o FOLDER [--pal|--ntsc|--both] [--encoded] "
                    "[--encoder PROGRAM] [--filter NAME] [--json] [-y]");
    // Only this pair is refused; --both may stand beside either one.
    if (a.Has("--pal") && a.Has("--ntsc"))
        return Fail("--pal and --ntsc exclude each other (--both makes both sets)");
    TJacketSettings settings;
    settings.Filter = FilterByName(a.Value("--filter", "Lanczos3"));
    // A negative index means the name is unknown. Without --filter the name is Lanczos3.
    if (settings.Filter < 0)
        return Fail("Unknown filter " + a.Value("--filter") +
                    " (Box, Triangle, Hermite, Bell, B-Spline, Lanczos3 or Mitchell)");
    settings.SaveOption = a.Has("--encoded") ? JacketAsMpegPs : JacketAsBitmaps;
    settings.EncoderPath = a.Value("--encoder", DefaultEncoderPath());

    const std::string& source = a.Positional[0];
    TBitmap24 picture;
    // Stays unknown for a picture file unless --pal or --ntsc is given; a video supplies its own
    // system.
    TTvSystem system = TvUnknown;
    std::string video;
    int64_t frame = 0;
    TRunFiles files;
    if (SplitVideoFrame(source, video, frame)) {
        // The index file counts as an input too, so the output check also covers it.
        files.Inputs = {video, VideoIndexFileName(video)};
        // The session lives only in this block; picture and system are all that is kept from it.
        TEditorSession session(CommandServices());
        if (int rc = OpenDisplayedInSession(session, video))
            return rc;
        if (int rc = ShowFrameInSession(session, frame))
            return rc;
        // The jacket capture always takes the centre three quarters of the display.
        picture = CaptureVideoArea(session.Display(), cm4x3From16x9BMP);
        system = TvSystemOf(session.SequenceHeader());
    } else {
        files.Inputs = {source};
        try {
            picture = LoadJacketPicture(source);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    // Comes after the source is read, so that the option wins over the system found in the video.
    if (a.Has("--pal"))
        system = TvPal;
    else if (a.Has("--ntsc"))
        system = TvNtsc;
    // Decides the file extension for the check below and the mode reported at the end. The
    // settings keep the encoded option, so this test must agree with the choice SaveJacketPictures
    // makes from them.
    const bool encoded = settings.SaveOption == JacketAsMpegPs && EncoderPresent(settings.EncoderPath);
    if (settings.SaveOption == JacketAsMpegPs && !encoded)
        std::cerr << "framewright-cli: no encoder program " << settings.EncoderPath
                  << "; the jacket files are written as bitmaps" << std::endl;

    // The jacket files never replace the picture they are made from, nor existing files unless
    // asked to.
    const std::string folder = JacketFolder(a.Value("-o"));
    // Takes the same system and --both choice as the saving below; if they differed, the check
    // would look at other names than those written.
    for (const TJacketFile& f : JacketFileList(system, a.Has("--both")))
        files.Outputs.push_back(JacketFileBase(folder, f) + (encoded ? ".MP2" : ".BMP"));
    // Comes before anything is saved, so a refusal leaves the folder's files untouched.
    if (int rc = CheckOutputs(files, a.Has("-y") || a.Has("--overwrite")))
        return rc;

    const bool json = a.Has("--json");
    TProcessRunner runner;
    std::vector<std::string> made;
    try {
        // Progress lines are held back with --json, so that stdout carries just the one document.
        made = SaveJacketPictures(picture, a.Value("-o"), system, a.Has("--both"), settings, runner,
                                  [&](const std::string& name, int32_t w, int32_t h, int, int) {
                                      if (!json)
                                          std::cout << "Making " << name << " (" << w << " x " << h << ")"
                                                    << std::endl;
                                  });
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    if (json) {
        TJsonWriter j;
        j.BeginObject()
            .Value("picture", source)
            .Value("folder", JacketFolder(a.Value("-o")))
            .Value("mode", encoded ? "encoded" : "bitmap")
            .BeginArray("files");
        // Lists the names the saving returned, not the planned ones from the check.
        for (const std::string& f : made)
            j.Value(nullptr, f);
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::cout << "SAVED: " << made.size() << " jacket files in " << JacketFolder(a.Value("-o")) << '\n';
    }
    return 0;
}

// Adds the command when constructed at program start; nothing else refers to the object.
const TCliRegistrar RegisterJacket({"jacket",
                                    "jacket PICTURE|VIDEO:FRAME -o FOLDER [--pal|--ntsc|--both] [--encoded] [-y]  make "
                                    "the jacket picture files",
                                    RunJacket});

} // namespace
} // namespace fw::cli
