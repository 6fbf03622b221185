#include "pictures/JacketPictures.h"

#include <filesystem>

#include "core/TemporaryFile.h"
#include "pictures/BitmapFile.h"
#include "pictures/EncoderJob.h"
#include "pictures/EncoderProcess.h"
#include "pictures/ImageResize.h"
#include "pictures/JpegFile.h"
#include "pictures/PartialFile.h"
#include "stream/FileBuffer.h"
#include "stream/FileError.h"

namespace fw {

namespace {

enum : int {
    JacketBitRateKbit = 6000,
    JacketPalSourceAspect = 8,    // the 720 x 576 bitmap is a 4:3 picture
    JacketNtscSourceAspect = 12,  // the 720 x 480 bitmap is a 4:3 picture
    JacketTargetAspect = 1,       // square pixels at every size
    // Doubles as the mark of the PAL set: JacketFileList and MakeJacketFile compare with it and
    // treat a different rate as NTSC.
    PalFrameRate = 25,
};

} // namespace

const TJacketFile JacketFiles[6] = {
    {"6L.MP2", 720, 576, 25}, {"6M.MP2", 176, 144, 25}, {"6S.MP2", 96, 80, 25},
    {"5L.MP2", 720, 480, 30}, {"5M.MP2", 176, 112, 30}, {"5S.MP2", 96, 64, 30},
};

TTvSystem TvSystemOf(const TSequenceHeader& sequence)
{
    if (sequence.BitRate == 0)
        return TvUnknown;
    // Only the height decides here, so 480, 288 and 240 lines all give TvNtsc.
    return sequence.VerticalSize == 576 ? TvPal : TvNtsc;
}

std::vector<TJacketFile> JacketFileList(TTvSystem system, bool palAndNtsc)
{
    const bool pal = system == TvPal || palAndNtsc;
    // TvUnknown alone gives the three NTSC files, TvPal alone the three PAL files, and palAndNtsc
    // gives all six whatever the system.
    const bool ntsc = !(system == TvPal && !palAndNtsc);
    std::vector<TJacketFile> files;
    for (const TJacketFile& f : JacketFiles)
        if (f.FrameRate == PalFrameRate ? pal : ntsc)
            files.push_back(f);
    return files;
}

std::string JacketFolder(const std::string& chosenFolder)
{
    // back() is undefined on an empty string, so emptiness is tested first.
    if (!chosenFolder.empty() && chosenFolder.back() == '/')
        return chosenFolder + "JACKET_P";
    return chosenFolder + "/JACKET_P";
}

std::string JacketFileBase(const std::string& folder, const TJacketFile& file)
{
    const std::string name = file.Name;
    // For "6L.MP2" the dot is at 2, which leaves "6L"; MakeJacketFile adds the extension that fits
    // the mode.
    return folder + "/J00___" + name.substr(0, name.find('.'));
}

TBitmap24 LoadJacketPicture(const std::string& fileName)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec))
        throw TFileError(fileName, "File " + fileName + " does not exist");
    uint8_t head[2] = {};
    // A file shorter than two bytes ends here, so the comparisons below look at bytes really read.
    if (ReadFileHead(fileName, head, 2) != 2)
        throw TFileError(fileName, "Unable to read file " + fileName);
    if (head[0] == 'B' && head[1] == 'M')
        return LoadBitmap(fileName);
    if (head[0] == 0xFF && head[1] == 0xD8)
        return LoadJpeg(fileName);
    throw TFileError(fileName, fileName + " is neither a BMP nor a JPEG picture");
}

std::string MakeJacketFile(const TBitmap24& picture, const std::string& givenBase, int32_t width, int32_t height,
                           int frameRate, const TJacketSettings& settings, TProgramRunner& runner,
                           const std::function<void(const std::string&)>& encoderLine)
{
    // The encoder runs in the job's folder: it is given full paths.
    std::error_code absError;
    const std::string base = std::filesystem::absolute(givenBase, absError).string();
    const std::string bitmapName = base + ".BMP";
    const int filter = ValidImageFilter(settings.Filter);
    if (settings.SaveOption != JacketAsMpegPs || !EncoderPresent(settings.EncoderPath)) {
        SaveBitmap(ResizeImage(picture, width, height, filter), bitmapName);
        return bitmapName;
    }
    const bool pal = frameRate == PalFrameRate;
    // The full-size bitmap the encoder reads is the job's own, in the job's private folder: it
    // never replaces a bitmap of the jacket folder and goes with the job, on a signal as well.
    const std::string folder = MakeJobFolder();
    const std::string output = base + ".MP2";
    if (folder.empty())
        throw TFileError(output, "Unable to create a folder for the encoder job");
    const std::string job = JobPathIn(folder);
    const std::string source = (std::filesystem::path(folder) / std::filesystem::path(bitmapName).filename()).string();
    RemoveOnSignal(source);
    RemoveOnSignal(job);
    std::error_code ec;
    const auto removeJob = [&] {
        std::filesystem::remove(source, ec);
        RemoveJob(job);
        ForgetOnSignal(source);
        ForgetOnSignal(job);
    };
    try {
        SaveBitmap(ResizeImage(picture, 720, pal ? 576 : 480, filter), source);
    } catch (...) {
        removeJob();
        throw;
    }
    if (WriteEncoderJob(job, source, output, JacketBitRateKbit, pal ? JacketPalSourceAspect : JacketNtscSourceAspect,
                        JacketTargetAspect, width, height, true, pal) <= 0) {
        removeJob();
        throw TFileError(job, "Unable to write the encoder job for " + output);
    }
    // An existing file of the output's name is replaced only by a finished encoding.
    const TFileMark before = FileMarkOf(output);
    std::string reason;
    const int status = runner.Run(settings.EncoderPath, EncoderArguments(job, true), folder, [&](const std::string& line) {
        if (IsEncoderFailureLine(line))
            reason = EncoderFailureReason(line);
        else if (encoderLine)
            encoderLine(line);
    });
    removeJob();
    // The encoder leaves no output when it fails; say so instead of reporting a saved picture.
    if (status != 0 || !NewFileSince(output, before)) {
        if (NewFileSince(output, before))
            std::filesystem::remove(output, ec);
        RemoveStaleTemporaries(output);
        throw TFileError(output, "The encoder did not make " + output + (reason.empty() ? "" : ": " + reason));
    }
    return output;
}

std::vector<std::string> SaveJacketPictures(const TBitmap24& picture, const std::string& chosenFolder,
                                            TTvSystem system, bool palAndNtsc, const TJacketSettings& settings,
                                            TProgramRunner& runner, const TJacketProgress& progress,
                                            const std::function<bool()>& stopRequested)
{
    if (picture.Width <= 0 || picture.Height <= 0)
        throw TFileError(chosenFolder, "There is no jacket picture to save");
    const std::string folder = JacketFolder(chosenFolder);
    std::error_code ec;
    const bool folderExisted = std::filesystem::is_directory(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        throw TFileError(folder, "Unable to create folder " + folder);
    const std::vector<TJacketFile> files = JacketFileList(system, palAndNtsc);
    std::vector<std::string> made;
    // A stopped save takes back the files it made and the folder when it made it. The file being
    // made when the stop came is left to MakeJacketFile, which keeps an earlier file of its name
    // unless it finished a new one.
    const auto takeBack = [&] {
        for (const std::string& f : made)
            std::filesystem::remove(f, ec);
        if (!folderExisted)
            std::filesystem::remove(folder, ec);   // only when empty
        made.clear();
    };
    const auto stopped = [&] { return stopRequested && stopRequested(); };
    for (size_t i = 0; i < files.size(); ++i) {
        const TJacketFile& f = files[i];
        const std::string base = JacketFileBase(folder, f);
        if (stopped()) {
            takeBack();
            return made;
        }
        if (progress)
            progress(base.substr(base.rfind('/') + 1), f.Width, f.Height, static_cast<int>(i),
                     static_cast<int>(files.size()));
        try {
            made.push_back(MakeJacketFile(picture, base, f.Width, f.Height, f.FrameRate, settings, runner));
        } catch (const TFileError&) {
            // The encoder stopped on request makes no output: that is the stop, not a failure.
            if (!stopped())
                throw;
            takeBack();
            return made;
        }
    }
    if (stopped())
        takeBack();
    return made;
}

} // namespace fw
