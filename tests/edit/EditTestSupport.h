#pragma once
// Recording stand-ins for the prompt, the log and the progress display.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Outside.h"

namespace fwtest {

// A copy of a shared fixture in a folder of this test process: the index files the engines write
// next to their sources then never race with another test process doing the same.
inline std::string Private(const std::string& fixture)
{
    static TTempDir dir;
    const std::string copy = dir.Path(std::filesystem::path(fixture).filename().string());
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(fixture, copy);
    return copy;
}

// 8 s of film at 23.976 pictures a second encoded by mpeg2enc for NTSC DVD with 3:2 pulldown
// flags (frame rate code 29.97, repeat_first_field on every other picture), open GOPs of 15 to 17.
inline std::string PulldownVideo()
{
    return Private(MakeFixtureBy("cut_pulldown.m2v", "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=352x480:rate=24000/1001 "
                                                     "-t 8 -pix_fmt yuv420p -f yuv4mpegpipe - | "
                                                     "mpeg2enc -v 0 -f 8 -p -a 2 -R 2 -g 6 -G 15 -o {out}"));
}

// Seconds a stream plays (its first video or audio stream), the sum of ffprobe's packet durations.
inline double PlaySeconds(const std::string& file)
{
    const std::string out = Run("ffprobe -v error -select_streams 0 -show_entries packet=duration_time -of csv=p=0 " + Quote(file));
    std::istringstream in(out);
    double total = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            total += std::stod(line);
    return total;
}

class TRecordingPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override { Messages.push_back(text); }
    void Error(const std::string& text) override { Messages.push_back(text); }
    bool Confirm(const std::string& text) override
    {
        Messages.push_back(text);
        return Answer;
    }
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override
    {
        LastChoice = choice;
        return NextOpen;
    }
    std::string SaveFile(const TFileChoice& choice) override
    {
        LastChoice = choice;
        return NextSave;
    }
    std::vector<std::string> Messages;
    bool Answer = true;
    std::vector<std::string> NextOpen;
    std::string NextSave;
    TFileChoice LastChoice;
};

class TRecordingLog : public fw::TLog {
public:
    void WriteLog(const std::string& text) override { Lines.push_back(text); }
    void ReportError(const std::string& text) override { Lines.push_back(text); }
    std::vector<std::string> Lines;
};

class TRecordingProgress : public fw::TProgress {
public:
    void ShowProgress() override {}
    void ResetProgress() override { ++Resets; }
    void SetProgressTotal(int64_t total) override { Total = total; }
    bool StepProgress(int64_t position) override
    {
        ++Steps;
        return CancelAfterSteps >= 0 && Steps > CancelAfterSteps;
    }
    int ProgressMessage(int kind, const std::string& text) override
    {
        Captions.push_back(std::to_string(kind) + " " + text);
        return 0;
    }
    void HideProgress() override {}
    int Resets = 0;
    int64_t Total = 0;
    int Steps = 0;
    int CancelAfterSteps = -1;
    std::vector<std::string> Captions;
};

} // namespace fwtest
