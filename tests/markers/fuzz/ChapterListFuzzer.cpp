// libFuzzer target (scripts/fuzz.sh): chapter lists. The input's first byte shapes the video (group
// length, I-frames that begin no VOBU, frame rate); the rest is read as a chapter list file. The
// chapters placed must sit in frame order on I-frames that begin a VOBU, each with its marker, at
// most the table's limit; the list saved from them must import into a fresh table as the same
// chapters.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzRig.h"
#include "FuzzSupport.h"
#include "markers/TextFile.h"

using fwfuzz::Check;

namespace {

std::vector<int32_t> FramesOf(const fw::TChapterTable& table)
{
    std::vector<int32_t> frames;
    for (const auto& r : table.Rows())
        frames.push_back(r.Frame);
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        fwfuzz::WriteSeedBytes("list", std::string(1, '\x03') + "1500\r\n3750\r\n");
        fwfuzz::WriteSeedBytes("list-vobu", std::string(1, '\x25') + "12\n  300 \n-4\nabc\n1999\n");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t shape = data[0];
    const std::string list = fwfuzz::PathOf("list.txt");
    fwfuzz::WriteBytes(list, data + 1, size - 1);

    fwfuzz::TMarkerFuzzRig rig(shape);
    const int before = rig.Chapters.RowCount();
    const int added = rig.Chapters.ImportChapterList(list);
    Check(added >= 0 && rig.Chapters.RowCount() == before + added, "the count added is the rows added");
    Check(rig.Chapters.RowCount() <= fw::TChapterTable::MaxChapters, "no more chapters than the table holds");
    int32_t previous = -1;
    for (const auto& r : rig.Chapters.Rows()) {
        Check(r.Frame > previous, "chapters in frame order, none twice");
        previous = r.Frame;
        const fw::TFrameIndexRow* row = rig.Index.Find(r.Frame);
        Check(row && row->FrameType == fw::TFrameType::I && row->VOBUStart, "a chapter sits on an I-frame that begins a VOBU");
        const auto marker = rig.Markers.RowAt(r.Frame);
        Check(marker && marker->Flag == 1, "every chapter holds its marker");
    }

    const std::string saved = fwfuzz::PathOf("saved.txt");
    std::remove(saved.c_str());
    const fw::TChapterListSaved s = rig.Chapters.SaveChapterList(saved, fwfuzz::PathOf("video.m2v"));
    if (!s.ListWritten)
        return 0;
    fwfuzz::TMarkerFuzzRig again(shape);
    again.Chapters.ImportChapterList(saved);
    Check(FramesOf(again.Chapters) == FramesOf(rig.Chapters), "a saved chapter list imports as the same chapters");
    return 0;
}
