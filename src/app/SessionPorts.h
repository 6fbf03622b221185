#pragma once
// Inside the editor session: the ports through which the engines of one long operation report.
// They run on the worker thread and hand everything to the owner thread; the questions and file
// choices they pass on are only asked on the owner thread, before or after the worker runs.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/OwnerThread.h"
#include "app/SessionEvents.h"
#include "core/Outside.h"
#include "edit/DemuxRun.h"
#include "preview/BlackFrame.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// Where the ports deliver: each callback runs on the owner thread.
struct TPortSinks {
    std::function<void(const TSessionMessage&)> Message;
    std::function<void(const std::string& text, bool error)> LogLine;
    std::function<void(const TOperationProgress&)> Progress;
    TUserPrompt* Questions = nullptr;   // asked directly: only from the owner thread
};

class TOperationPorts : public TUserPrompt, public TLog, public TProgress {
public:
    // owner null: deliveries run at once on the calling thread. alive expires when the session
    // goes; deliveries after that are dropped.
    TOperationPorts(TLongOperationKind kind, TOwnerThread* owner, std::weak_ptr<int> alive, TPortSinks sinks);

    std::atomic<bool> CancelRequested{false};

    // TUserPrompt
    void Information(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    std::string SaveFile(const TFileChoice& choice) override;
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override;
    // TLog
    void WriteLog(const std::string& text) override;
    void ReportError(const std::string& text) override;
    // TProgress: StepProgress answers the cancel request.
    void ShowProgress() override {}
    void ResetProgress() override;
    void SetProgressTotal(int64_t total) override;
    bool StepProgress(int64_t position) override;
    int ProgressMessage(int kind, const std::string& text) override;
    void HideProgress() override {}

    // The parser's observer: start notices and steps through this progress.
    TParserObserver ParserObserver();
    void SetKind(TLongOperationKind kind);
    // One step of a run of a few large steps: its caption and detail, position of total.
    void ShowStep(const std::string& caption, const std::string& detail, int64_t position, int64_t total);
    // The bar of a run over several files.
    void SetRunProgress(int64_t position, int64_t total);

    // The black frame search and the demultiplexer report through these.
    class TBlackObserver : public TBlackSearchObserver {
    public:
        explicit TBlackObserver(TOperationPorts& ports) : Ports(ports) {}
        void Progress(int64_t currentFrame) override;
        bool AbortRequested() override { return Ports.CancelRequested; }

    private:
        TOperationPorts& Ports;
    };
    class TDemuxProgress : public TDemuxObserver {
    public:
        explicit TDemuxProgress(TOperationPorts& ports) : Ports(ports) {}
        void RunStarted(int fileCount, int64_t totalCount) override;
        void FileStarted(int index, const std::string& caption, int64_t megabytes) override;
        void BlockProgress(int32_t kind, int32_t block) override;
        bool CancelRequested() override { return Ports.CancelRequested; }

    private:
        TOperationPorts& Ports;
        // The run's bar: every progress call of the library moves it one step.
        int64_t RunTotal = 0;
        int64_t RunCalls = 0;
    };

private:
    // The caption of the progress (as it stands); logged: the log has it already.
    void ShowCaption(const std::string& caption, bool logged);
    void Deliver(std::function<void()> task);
    void PostProgress(bool force);

    TOwnerThread* Owner;
    std::weak_ptr<int> Alive;
    TPortSinks Sinks;
    std::mutex Mutex;
    TOperationProgress Current;
    int64_t LastPosted = -1;
};

} // namespace fw
