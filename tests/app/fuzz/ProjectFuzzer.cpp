// libFuzzer target (scripts/fuzz.sh): project files. The input is read as the lines of a project
// file; a project that is accepted must write back as lines that read as the same project, and
// those lines again as the same text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "app/ProjectFile.h"
#include "markers/TextFile.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        fw::TProjectLines chapters;
        chapters.VideoName = "/home/user/films/holiday.m2v";
        chapters.SubtitleFile = "/home/user/films/holiday.bst";
        chapters.CurrentFrame = 2000;
        chapters.Chapters = {1500, 3750};
        fwfuzz::WriteSeedBytes("chapters.pjz", fw::JoinLinesCrLf(fw::FormatProjectLines(chapters)));
        fw::TProjectLines cuts;
        cuts.VideoName = "/home/user/films/holiday.m2v";
        cuts.AudioName = "/home/user/films/holiday.ac3";
        cuts.TrimMode = true;
        cuts.Cuts = {{100, 500}, {900, 1200}};
        fwfuzz::WriteSeedBytes("cuts.pjz", fw::JoinLinesCrLf(fw::FormatProjectLines(cuts)));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    fw::TProjectLines project;
    std::string error;
    if (!fw::ParseProjectLines(fw::SplitLines(text), project, error)) {
        Check(!error.empty(), "a refused project says why");
        return 0;
    }
    const std::string written = fw::JoinLinesCrLf(fw::FormatProjectLines(project));
    fw::TProjectLines again;
    Check(fw::ParseProjectLines(fw::SplitLines(written), again, error), "a written project reads again");
    Check(again == project, "a written project reads as the same project");
    Check(fw::JoinLinesCrLf(fw::FormatProjectLines(again)) == written, "a project writes the same lines twice");
    return 0;
}
