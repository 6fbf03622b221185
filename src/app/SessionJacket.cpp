// The jacket picture's commands: taking the still and saving its files on the worker.

#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "pictures/EncoderProcess.h"
#include "preview/FrameGrab.h"

namespace fw {

TCommandResult TEditorSession::SetJacketPicture(TBitmap24 picture)
{
    // The running test comes first, so that during an operation the picture is neither moved nor
    // offered to Jacket.
    if (Operations.Running || !Jacket.Take(std::move(picture)))
        return Refuse();
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::CaptureJacketPicture()
{
    if (Operations.Running || !Media.IsVideoOpen || ShownPicture().Empty())
        return Refuse();
    // The capture mode is fixed here, whereas CaptureFrame picks one by the video's aspect ratio.
    if (!Jacket.Take(CaptureVideoArea(*Window, cm4x3From16x9BMP)))
        return Refuse();
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::SaveJacketPictures(const TJacketRequest& request)
{
    // A width of zero or less means that no jacket picture has been taken yet.
    if (Operations.Running || Jacket.Picture().Width <= 0 || request.Folder.empty())
        return Refuse();
    // A jacket picture can be set without a video, and then no television system can be derived.
    const TTvSystem system = Media.IsVideoOpen ? TvSystemOf(Media.Sequence) : TvUnknown;
    // Without the encoder program the files are still made, as bitmaps; the user is told why.
    if (request.Settings.SaveOption == JacketAsMpegPs && !EncoderPresent(request.Settings.EncoderPath)) {
        const std::string text = MsgFormat("TRC7", request.Settings.EncoderPath);
        LogPort->ReportError(text);
        ShowMessage(TMessageKind::Error, text);
    }
    const std::shared_ptr<TOperationPorts> ports = MakePorts(TLongOperationKind::JacketSaving);
    auto result = std::make_shared<TJacketSaveResult>();
    // The worker gets its own copy, so Jacket can be used on the owner's thread meanwhile.
    const TBitmap24 picture = Jacket.Picture();
    StartOperation(
        TLongOperationKind::JacketSaving,
        [ports, result, picture, request, system] {
            *result = TJacketEditor::Save(
                picture, request, system, ports->CancelRequested,
                [&ports](const std::string& name, int32_t width, int32_t height, int index, int count) {
                    // The index counts from 0 and the display from 1: the first of four files
                    // shows as step 1 of 4, with a detail such as "720 x 480".
                    ports->ShowStep(name, std::to_string(width) + " x " + std::to_string(height), index + 1, count);
                });
        },
        [this, result] {
            // The page lists the files and reports a failure itself.
            const TCommandResult r = result->Error.empty() ? TCommandResult::Done()
                                                           : TCommandResult::Failed(MsgFormat("TRC5", result->Error));
            // Jacket has the result before FinishOperation tells the views, which may read it at
            // once.
            Jacket.Finish(*result);
            FinishOperation(TLongOperationKind::JacketSaving, r);
        });
    return Started();
}

} // namespace fw
