// The recovery copy of an unsaved project: kept beside the settings while work is unsaved,
// offered at the next start when a run ended without the user's choice.

#include <filesystem>

#include "app/EditorSession.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "markers/TextFile.h"

namespace fw {

namespace {

void RemoveFile(const std::string& fileName)
{
    std::error_code ec;
    std::filesystem::remove(fileName, ec);
}

} // namespace

void TEditorSession::SetRecoveryFile(const std::string& fileName)
{
    ProjectStore.RecoveryFile = fileName;
    ProjectStore.RecoveryArmed = false;
    ProjectStore.RecoveryWritten.clear();
}

std::string TEditorSession::RecoveryContent() const
{
    if (!Media.IsVideoOpen)
        return {};
    TRecoveryCopy copy;
    copy.Project = ProjectStore.Project->CurrentLines();
    copy.Project.CurrentFrame = 0;
    copy.Subtitles = MarkerEditor.SubtitleList->SavedRows();
    return FormatRecoveryCopy(copy);
}

std::string TEditorSession::UnsavedRecoveryContent()
{
    TProjectStore& p = ProjectStore;
    const std::string content = RecoveryContent();
    // Another video opened (or none): what it opened with is its saved state.
    const std::string video = Media.IsVideoOpen ? Media.Video : std::string();
    if (video != p.RecoveryBaselineVideo) {
        p.RecoveryBaselineVideo = video;
        p.RecoveryBaseline = content;
    }
    return content == p.RecoveryBaseline ? std::string() : content;
}

void TEditorSession::SetRecoveryBaseline(bool saved)
{
    ProjectStore.RecoveryBaselineVideo = Media.IsVideoOpen ? Media.Video : std::string();
    ProjectStore.RecoveryBaseline = saved ? RecoveryContent() : std::string();
}

void TEditorSession::NoteForRecovery()
{
    TProjectStore& p = ProjectStore;
    // While an operation runs the tables are being replaced; its end brings the next look.
    if (p.RecoveryFile.empty() || !p.RecoveryArmed || Operations.Running)
        return;
    const std::string content = UnsavedRecoveryContent();
    if (content.empty()) {
        // Nothing is unsaved any more: the copy goes at once (a write still waiting finds
        // nothing to write).
        DropRecoveryCopy();
        return;
    }
    if (content == p.RecoveryWritten || p.RecoveryScheduled)
        return;
    if (!Services.Delays) {
        WriteRecoveryNow();
        return;
    }
    p.RecoveryScheduled = true;
    Services.Delays->After(RecoveryDelayMs, [this, alive = std::weak_ptr<int>(p.RecoveryAlive)] {
        if (!alive.expired())
            WriteRecoveryNow();
    });
}

void TEditorSession::DropRecoveryCopy()
{
    TProjectStore& p = ProjectStore;
    if (p.RecoveryOnDisk)
        RemoveFile(p.RecoveryFile);
    p.RecoveryOnDisk = false;
    p.RecoveryWritten.clear();
}

void TEditorSession::WriteRecoveryNow()
{
    TProjectStore& p = ProjectStore;
    p.RecoveryScheduled = false;
    if (p.RecoveryFile.empty() || !p.RecoveryArmed)
        return;
    if (Operations.Running) {
        // Written when the operation has ended (its end refreshes the states).
        return;
    }
    const std::string content = UnsavedRecoveryContent();
    if (content.empty()) {
        DropRecoveryCopy();
        return;
    }
    if (content == p.RecoveryWritten)
        return;
    TRecoveryCopy copy;
    copy.SavedAt = std::time(nullptr);
    copy.Project = ProjectStore.Project->CurrentLines();
    copy.Subtitles = MarkerEditor.SubtitleList->SavedRows();
    try {
        WriteRecoveryCopy(p.RecoveryFile, copy);
        p.RecoveryWritten = content;
        p.RecoveryOnDisk = true;
    } catch (const std::exception& e) {
        // Told once per content: the next change tries again.
        p.RecoveryWritten = content;
        LogPort->ReportError(MsgFormat("REC3", e.what()));
    }
}

TCommandResult TEditorSession::OfferRecovery()
{
    TProjectStore& p = ProjectStore;
    if (p.RecoveryFile.empty() || p.RecoveryArmed)
        return TCommandResult::Failed();
    p.RecoveryArmed = true;
    std::error_code ec;
    if (!std::filesystem::exists(p.RecoveryFile, ec))
        return TCommandResult::Done();
    TRecoveryCopy copy;
    std::string error;
    if (!ReadRecoveryCopy(p.RecoveryFile, copy, error)) {
        LogPort->WriteLog(MsgFormat("REC2", p.RecoveryFile + ": " + error));
        RemoveFile(p.RecoveryFile);
        return TCommandResult::Failed();
    }
    const std::string video = std::filesystem::path(copy.Project.VideoName).filename().string();
    if (!PromptPort->Confirm(MsgFormat("REC1", RecoveryTimeText(copy.SavedAt) + " (" + video + ")"))) {
        RemoveFile(p.RecoveryFile);
        return TCommandResult::Done();
    }
    // Opened as Open Project opens a project; the copy stays until the work is saved or dropped.
    p.RecoveryOnDisk = true;
    NewProject();
    p.PendingProject = std::make_unique<TProjectLines>(std::move(copy.Project));
    p.PendingSubtitles = std::move(copy.Subtitles);
    p.PendingIsRecovery = true;
    p.ProjectFile.clear();
    const std::string videoName = p.PendingProject->VideoName, audioName = p.PendingProject->AudioName;
    return StartOpen(videoName, audioName, false, false, false);
}

void TEditorSession::EndCleanly()
{
    TProjectStore& p = ProjectStore;
    if (!p.RecoveryFile.empty() && p.RecoveryArmed)
        RemoveFile(p.RecoveryFile);
    p.RecoveryFile.clear();
    p.RecoveryArmed = false;
    p.RecoveryOnDisk = false;
    p.RecoveryWritten.clear();
}

} // namespace fw
