#pragma once
// The Jacket page: the DVD jacket picture, taken from a picture file or the frame shown, and
// saving it in the sizes of the TV systems into the folder "JACKET_P", as sized bitmaps or
// encoded by the encoder program. The picture and the save are the session's (a long operation
// with progress and cancel); the page reads picture files, asks for the folder, and shows each
// file as the session makes it and "SAVED" at the end.

#include <QWidget>
#include <functional>
#include <string>

#include "app/SessionEvents.h"
#include "pictures/JacketPictures.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace fw {

class TEditorSession;

class TJacketPage final : public QWidget, private TSessionObserver {
    Q_OBJECT
public:
    explicit TJacketPage(QWidget* parent = nullptr);
    ~TJacketPage() override;

    // The session the page works with; it must outlive the page. Without one the page offers
    // nothing.
    void Bind(TEditorSession& session);
    // Leaves the session (before it goes, when it dies before the page).
    void Unbind();
    // The Jacket options as they stand now (save mode, encoder program, filter).
    std::function<TJacketSettings()> CurrentSettings;
    std::function<bool()> PalAndNtsc;
    // The file and folder dialogs; empty text: cancelled.
    std::function<QString()> ChoosePictureFile;
    std::function<QString(const QString& startFolder)> ChooseFolder;
    // Failures as the window shows them, and lines for the log.
    std::function<void(const std::string&)> ShowError;
    std::function<void(const std::string&)> WriteLog;

    // Loads a picture file (any format Qt reads) as the session's jacket picture. False, with
    // the failure shown, when it cannot be read.
    bool LoadPicture(const QString& fileName);
    // Takes the frame shown (the middle 4:3 of a 16:9 picture) as the jacket picture.
    bool CapturePicture();
    // Asks for the folder and starts the session's save; false when nothing was started.
    bool SavePictures();
    bool Saving() const;
    const TBitmap24& Picture() const;

signals:
    // A save ended: the files made, or the failure ("" on success).
    void SaveFinished(const QStringList& files, const QString& error);

private:
    // The controls; from outside they are found by their object names (the field names).
    QToolButton* btLoadJacketPicture;
    QToolButton* btCaptureJacketImage;
    QToolButton* btSaveJacketPictures;
    QToolButton* btCancelJacketPictures;   // shown while saving
    QLabel* JacketPicture;
    QLabel* JacketInfoLabel;
    QProgressBar* JacketImageProgress;
    QLabel* JacketImageProgressLabel;
    QLabel* JacketSavedMessage;

    void ShowPicture();
    void ShowButtons(const TCommandStates& states);
    void CommandStatesChanged(const TCommandStates& states) override { ShowButtons(states); }
    void OperationStarted(const TOperationProgress& progress) override;
    void OperationProgressed(const TOperationProgress& progress) override;
    void OperationFinished(const TOperationOutcome& outcome) override;

    TEditorSession* Session = nullptr;
};

} // namespace fw
