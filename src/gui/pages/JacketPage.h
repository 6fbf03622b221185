#pragma once
// The Jacket page: the DVD jacket picture, taken from a picture file or the frame shown, and
// saving it in the sizes of the TV systems into the folder "JACKET_P", as sized bitmaps or
// encoded by the encoder program. Saving runs on a thread of its own; the page shows each file
// as it is made and "SAVED" at the end.

#include <QWidget>
#include <functional>
#include <string>

#include "pictures/JacketPictures.h"

class QLabel;
class QProgressBar;
class QThread;
class QToolButton;

namespace fw {

class TEditorSession;

class TJacketPage final : public QWidget {
    Q_OBJECT
public:
    explicit TJacketPage(QWidget* parent = nullptr);
    ~TJacketPage() override;

    // What the page works with; set by the window before the page is used.
    TEditorSession* Session = nullptr;
    // The Jacket options as they stand now (save mode, encoder program, filter).
    std::function<TJacketSettings()> CurrentSettings;
    std::function<bool()> PalAndNtsc;
    // The file and folder dialogs; empty text: cancelled.
    std::function<QString()> ChoosePictureFile;
    std::function<QString(const QString& startFolder)> ChooseFolder;
    // Failures as the window shows them, and lines for the log.
    std::function<void(const std::string&)> ShowError;
    std::function<void(const std::string&)> WriteLog;

    // Loads a picture file (any format Qt reads) as the jacket picture. False, with the
    // failure shown, when it cannot be read.
    bool LoadPicture(const QString& fileName);
    // Takes the frame shown (the middle 4:3 of a 16:9 picture) as the jacket picture.
    bool CapturePicture();
    // Asks for the folder and starts saving; false when nothing was started.
    bool SavePictures();
    bool Saving() const { return Worker != nullptr; }
    const TBitmap24& Picture() const { return JacketBitmap; }

    QToolButton* btLoadJacketPicture;
    QToolButton* btCaptureJacketImage;
    QToolButton* btSaveJacketPictures;
    QLabel* JacketPicture;
    QLabel* JacketInfoLabel;
    QProgressBar* JacketImageProgress;
    QLabel* JacketImageProgressLabel;
    QLabel* JacketSavedMessage;

signals:
    // A save ended: the files made, or the failure ("" on success).
    void SaveFinished(const QStringList& files, const QString& error);

private:
    void ShowPicture();
    void Progress(const QString& name, int width, int height, int index, int count);
    void Finished(const QStringList& files, const QString& error);

    TBitmap24 JacketBitmap;
    QThread* Worker = nullptr;
};

} // namespace fw
