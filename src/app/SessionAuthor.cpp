// Authoring a DVD volume of the open project: the export engine runs on the worker as a long
// operation of its own; the session hands it the project's state and settles the outcome.

#include <filesystem>

#include "app/EditorSession.h"
#include "app/SessionInternals.h"
#include "app/Settings.h"
#include "core/MessageCatalogue.h"

namespace fw {

namespace fs = std::filesystem;

TAuthorSettings AuthorSettingsOf(const TSettings& settings)
{
    TAuthorSettings a;
    a.AudioLanguage = settings.Value("DVDAudioLanguage.Text");
    a.SubtitleLanguages[0] = settings.Value("DVDSubtitleLanguage1.Text");
    a.SubtitleLanguages[1] = settings.Value("DVDSubtitleLanguage2.Text");
    a.ToolFolder = settings.Value("DVDAuthorTools.Text");
    a.FontSize = settings.Integer("Subtitle.FontSize");
    // Stored as the colour value of the overlay's font, blue in the high byte.
    const unsigned bgr = static_cast<unsigned>(settings.Integer("Subtitle.FontColor"));
    a.Colour = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    return a;
}

TCommandResult TEditorSession::AuthorDvd(const TAuthorRequest& request)
{
    if (Operations.Running || Transport.Mode != TPlayMode::None)
        return Refuse();
    if (!States.Enabled(TCommandId::AuthorDvd))
        return TCommandResult::Failed();
    const fs::path video(Media.Video);
    const std::string projectStem =
        ProjectStore.ProjectFile.empty() ? std::string() : fs::path(ProjectStore.ProjectFile).stem().string();
    auto job = std::make_shared<TAuthorJob>();
    job->Title = !request.Title.empty() ? request.Title : !projectStem.empty() ? projectStem : video.stem().string();
    job->Target = request.Target;
    if (job->Target.empty()) {
        const std::string folder = PromptPort->ChooseFolder(Msg("AUT10"), video.parent_path().string());
        if (folder.empty())
            return TCommandResult::Failed();
        job->Target = (fs::path(folder) / (job->Title + "_DVD")).string();
        // A volume made before under that name is replaced only when the user says so.
        std::error_code ec;
        if (fs::is_directory(fs::path(job->Target) / "VIDEO_TS", ec)) {
            if (!PromptPort->Confirm(MsgFormat("AUT12", job->Target)))
                return TCommandResult::Failed();
            job->Overwrite = true;
        }
    }
    job->Iso = request.Iso;
    job->Interrupt = request.Interrupt;
    job->Overwrite = job->Overwrite || request.Overwrite;
    job->Video = Media.Video;
    job->Audio = Media.IsAudioOpen ? Media.Audio : std::string();
    job->FrameRate = Media.RateState.FrameRate;
    job->Width = Media.Sequence.HorizontalSize;
    job->Height = Media.Sequence.VerticalSize;
    job->Wide = Media.Sequence.AspectRatio == 3;
    job->GopCount = Media.Gops;
    for (const TChapterRow& row : MarkerEditor.ChapterList->Rows())
        job->Chapters.push_back(row.Frame);
    if (job->Chapters.empty())
        job->Chapters.push_back(Media.FirstI);
    for (const TSubTitleRow& row : MarkerEditor.SubtitleList->SavedRows())
        job->Subtitles.push_back({row.FrameStart, row.FrameEnd, {row.TextLanguage1, row.TextLanguage2}});
    // The Jacket page saves its pictures into JACKET_P of a folder the user picks, by default the
    // video's: the one beside the project comes first.
    std::error_code ec;
    for (const fs::path& base :
         {ProjectStore.ProjectFile.empty() ? fs::path() : fs::path(ProjectStore.ProjectFile).parent_path(),
          video.parent_path()}) {
        if (!base.empty() && fs::is_directory(base / "JACKET_P", ec)) {
            job->JacketFolder = (base / "JACKET_P").string();
            break;
        }
    }
    auto result = std::make_shared<TAuthorResult>();
    auto ports = MakePorts(TLongOperationKind::Authoring);
    if (!CutEditor.Cuts->IsEmpty()) {
        // What goes on the disc is the cut: written into the work folder by the cutting engines,
        // on the worker, while the session is busy and the lists stand still.
        auto source = MakeEditSource();
        TCutList* cuts = CutEditor.Cuts.get();
        job->Subtitles.clear();
        TOperationPorts* reporter = ports.get();
        TPictureRecoder* recoder = Recoder;
        job->Prepare = [source, cuts, reporter, recoder](const std::string& work, TAuthorJob& j, std::string& error) {
            TSaveEdits save(*reporter, *reporter, reporter, *cuts);
            save.Recoder = recoder;
            save.VideoOutput = (fs::path(work) / "title.m2v").string();
            if (source->HasAudio())
                save.AudioOutput = TSaveEdits::AudioOutputName(save.VideoOutput, source->AudioName);
            save.BuildSegments(*source);
            TSaveOutcome outcome;
            save.RunCut(*source, outcome);
            if (!outcome.VideoWritten || (!save.AudioOutput.empty() && !outcome.AudioWritten)) {
                error = MsgFormat("MP30", outcome.VideoWritten ? save.AudioOutput : save.VideoOutput);
                return false;
            }
            j.Video = save.VideoOutput;
            j.Audio = save.AudioOutput;
            // Each kept part begins with the I-frame the engine started it on: a chapter there.
            j.Chapters.clear();
            int64_t frame = 0;
            for (const TCuttingPoint& p : save.Segments) {
                if (p.Empty)
                    continue;
                j.Chapters.push_back(frame);
                frame += p.CutEnd - p.CutStart + 1;
            }
            return true;
        };
    }
    const TAuthorSettings settings = Authoring;
    StartOperation(
        TLongOperationKind::Authoring,
        [job, settings, result, ports] {
            TToolProcess runner;
            *result = fw::AuthorDvd(*job, settings, runner, ports.get(), ports.get(), &ports->CancelRequested);
        },
        [this, job, result] {
            Operations.AuthorResult = *result;
            TCommandResult r;
            if (result->Ok) {
                const std::string target = fs::absolute(job->Target).string();
                LogPort->WriteLog(MsgFormat("AUT9", target));
                if (!SetNewestCompilation(target))
                    LogPort->ReportError(MsgFormat("AUT8", CompilationSettingsFile()));
                r = TCommandResult::Done(MsgFormat("AUT9", target));
            } else {
                if (!result->Message.empty())
                    LogPort->ReportError(result->Message);
                r = TCommandResult::Failed(result->Message);
            }
            FinishOperation(TLongOperationKind::Authoring, r);
        });
    return Started();
}

} // namespace fw
