#pragma once
// Recording stand-ins for the prompt, the log and the progress display.

#include <filesystem>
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
