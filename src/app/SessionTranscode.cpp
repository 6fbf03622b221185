// Opening an MPEG-1 video: it is converted to MPEG-2 by the encoder program and the result is
// opened in its place. The dialog is asked on the owner thread; the encoder runs on the worker as
// a long operation of its own, so the progress display shows it and its cancel stops it.

#include <filesystem>

#include "app/EditorSession.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "pictures/EncoderProcess.h"
#include "pictures/VideoTranscode.h"

namespace fw {

namespace {

struct TTranscodeRun {
    std::string Source;
    std::string Audio;
    TTranscoderForm Form;
    TTranscodeJob Job;
    std::string EncoderPath;
    std::string Output;
    std::string Error;
    bool Converted = false;
};

} // namespace

void TEditorSession::SetEncoderPath(const std::string& path)
{
    Media.Encoder = path;
}

void TEditorSession::FailMpeg1(TLongOperationKind kind, const TCommandResult& result)
{
    Operations.OutsideWindow = false;
    Media.Video.clear();
    Media.Audio.clear();
    Media.AudioFile = {};
    Media.LoadedVideo.clear();
    Media.LoadedAudio.clear();
    Media.IsVideoOpen = Media.IsAudioOpen = Media.IsAudioLonger = false;
    Media.RateState.VideoOpen = false;
    // The refusals of the dialog are the user's own; only failures go to the log.
    if (!result.Message.empty() && result.Message != Msg("PRG8", MsgPlace::Open))
        LogPort->ReportError(result.Message);
    NotifyMarks();
    FinishOperation(kind, result);
}

bool TEditorSession::DetourMpeg1(const std::shared_ptr<TOpenJob>& job, bool keepProjectSaved)
{
    if (Services.OpenMpeg1AsIs || !job->IndexVideo || job->Ports->CancelRequested || job->VideoRc != VideoAnalysed ||
        job->Flags.IsMpeg2 || job->VideoResult.FrameList.empty())
        return false;
    // The MPEG-1 index is of no use: the MPEG-2 file shares its name and gets its own.
    std::error_code ec;
    std::filesystem::remove(VideoIndexFileName(job->Video), ec);

    auto run = std::make_shared<TTranscodeRun>();
    run->Source = job->Video;
    run->Audio = job->Audio;
    run->EncoderPath = Media.Encoder.empty() ? DefaultEncoderPath() : Media.Encoder;
    const TSequenceHeader& sequence = job->VideoResult.SequenceHeader;
    if (!EncoderPresent(run->EncoderPath)) {
        FailMpeg1(TLongOperationKind::Indexing, TCommandResult::Failed(MsgFormat("TRC1", run->EncoderPath)));
        return true;
    }
    if (sequence.FrameRateCode == 0) {
        FailMpeg1(TLongOperationKind::Indexing, TCommandResult::Failed(Msg("PRG8", MsgPlace::Open)));
        return true;
    }
    run->Form = FillTranscoderForm(job->Video, sequence);
    // A file already under the usual name is not known to come from this video (a known
    // conversion would have been opened in its place): it is kept, and another name is proposed.
    if (const std::string free = FreeConversionName(job->Video); free != run->Form.SaveName) {
        LogPort->WriteLog(MsgFormat("TRC8", run->Form.SaveName));
        run->Form.SaveName = free;
    }
    TTranscodeChoice choice;
    if (!Services.Transcoder || !Services.Transcoder->Execute(run->Form, choice)) {
        FailMpeg1(TLongOperationKind::Indexing, TCommandResult::Failed(Msg("PRG8", MsgPlace::Open)));
        return true;
    }
    run->Job = MakeTranscodeJob(run->Form, choice);

    // The indexing ends here; the conversion is an operation of its own.
    Worker->Ports.reset();
    Operations.Running.reset();
    auto ports = MakePorts(TLongOperationKind::Transcoding);
    // Without "/encode" the encoder opens the job in its own window and waits for the user.
    Operations.OutsideWindow = !run->Job.EncodeAtOnce;
    StartOperation(
        TLongOperationKind::Transcoding,
        [run, ports] {
            ports->ProgressMessage(0, MsgFormat("TRC2", std::filesystem::path(run->Source).filename().string()));
            TTranscodeEnvironment env;
            env.EncoderMode = true;
            env.EncoderPath = run->EncoderPath;
            bool totalSet = false;
            env.OnEncoderLine = [&](const std::string& line) {
                int64_t done = 0, total = 0;
                if (!ParseEncoderProgress(line, done, total))
                    return;
                if (total > 0 && !totalSet) {
                    ports->SetProgressTotal(total);
                    totalSet = true;
                }
                ports->StepProgress(done);
            };
            TProcessRunner runner(&ports->CancelRequested);
            run->Converted = RunTranscodeJob(run->Source, run->Form, run->Job, env, runner, run->Output, &run->Error);
        },
        [this, run, ports, keepProjectSaved] {
            if (ports->CancelRequested) {
                FailMpeg1(TLongOperationKind::Transcoding, TCommandResult::Failed());
                return;
            }
            if (!run->Converted) {
                FailMpeg1(TLongOperationKind::Transcoding, TCommandResult::Failed(MsgFormat("TRC3", run->Error)));
                return;
            }
            Operations.OutsideWindow = false;
            LogPort->WriteLog(MsgFormat("TRC4", run->Output));
            // The MPEG-2 result is opened as if it had been chosen, with the same audio.
            Worker->Ports.reset();
            Operations.Running.reset();
            StartOpen(run->Output, run->Audio, false, false, keepProjectSaved);
        });
    return true;
}

} // namespace fw
