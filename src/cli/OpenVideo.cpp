/*
 * Opens a video without an editor session and decodes single frames into a screen in memory.
 * OpenForCli has to succeed first: it fills the analysis, frame table and window that
 * ShowFrameForCli reads.
 */
#include "cli/OpenVideo.h"

#include <filesystem>

#include "cli/CliCommand.h"
#include "preview/FrameNavigation.h"

namespace fw::cli {

int OpenForCli(const std::string& name, TOpenVideo& v)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return Fail("File " + name + " does not exist");
    if (!IsVideoElementaryFile(name))
        return Fail(name + " is not an MPEG video elementary stream (it does not begin with a sequence header)");
    if (AnalyseVideo(name, false, v.Flags, v.Analysis) != VideoAnalysed)
        return Fail("No in-memory frame index list has been created. (" + name + ")");
    TFrameRateState rates;
    // The table is filled with a copy, so v.Flags keeps what the analysis found.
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
        // stoll stops at the first character it cannot use, so "12a" gives used 2 of 3 and is
        // refused. Empty or too large numbers throw and end in the catch.
        return used == text.size() && frame >= 0;
    } catch (...) {
        return false;
    }
}

int ShowFrameForCli(TOpenVideo& v, int64_t frame)
{
    // Rows count from 0: with 100 rows frame 99 is the last. Negative numbers are not tested here;
    // ParseFrame refuses them.
    if (frame >= v.Table.RowCount())
        return Fail("Frame " + std::to_string(frame) + " is beyond the last frame " +
                    std::to_string(v.Table.RowCount() - 1));
    // A successful decode is not enough: the window must also stand on the requested frame and
    // hold a picture.
    if (!DecodeFrameAt(v.Window, FrameRowsOf(v.Table), v.Analysis.HeaderList, frame) ||
        v.Window.CurrentFrame != frame || !v.Window.LastPicture)
        return Fail("Frame " + std::to_string(frame) + " could not be decoded");
    return 0;
}

} // namespace fw::cli
