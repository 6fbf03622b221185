/*
 * Shows the jacket picture and drives its loading, capture and saving through the editor session.
 * A picture file is decoded here and handed to the session as a TBitmap24; the preview is then
 * drawn from what the session holds, so the page has no second copy to keep in step. Saving only
 * starts here: progress and the end come back through the observer methods, which act on jacket
 * saves and ignore other operations. Bind has to come first, as loading, capture and saving return
 * false without a session. Dialogs, options, error display and log are replaceable functions.
 */
#include "gui/pages/JacketPage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/EditorSession.h"
#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"
#include "pictures/EncoderProcess.h"

namespace fw {

namespace {

// The preview box in pixels, in the 4:3 shape: 192 / 4 = 48 and 48 * 3 = 144.
enum : int { ViewWidth = 192, ViewHeight = 144 };

// Copies a Qt picture into a TBitmap24. Converting to RGB888 first gives three bytes per pixel
// whatever the source format. Qt stores red first and the bitmap blue first, so the outer bytes
// change places: red as 255, 0, 0 is written as 0, 0, 255.
TBitmap24 BitmapFromImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TBitmap24 b(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of four bytes: 5
        // pixels take 15 bytes but fill 16. One copy over the whole picture would drift.
        const uchar* src = rgb.constScanLine(y);
        uint8_t* dst = b.Row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return b;
}

// The reverse of BitmapFromImage, with the same exchange of red and blue; the two must be changed
// together.
QImage ImageFromBitmap(const TBitmap24& b)
{
    QImage image(b.Width, b.Height, QImage::Format_RGB888);
    for (int y = 0; y < b.Height; ++y) {
        const uint8_t* src = b.Row(y);
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < b.Width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}

} // namespace

TJacketPage::TJacketPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("JacketTab");
    btLoadJacketPicture = MakeToolButton(this, "btLoadJacketPicture", "Load Jacket Picture", QStyle::SP_DialogOpenButton);
    btCaptureJacketImage = MakeToolButton(this, "btCaptureJacketImage", "Capture current Frame as Jacket Picture",
                                          QStyle::SP_DesktopIcon);
    btSaveJacketPictures = MakeToolButton(this, "btSaveJacketPictures", "Save Jacket Pictures",
                                          QStyle::SP_DialogSaveButton);
    btCancelJacketPictures = MakeToolButton(this, "btCancelJacketPictures", "Cancel", QStyle::SP_DialogCancelButton);
    btCancelJacketPictures->hide();
    // These wait for the command states that Bind brings. Cancel needs no such start state, as it
    // is hidden outside a save.
    for (QToolButton* b : {btLoadJacketPicture, btCaptureJacketImage, btSaveJacketPictures})
        b->setEnabled(false);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(btLoadJacketPicture);
    buttons->addWidget(btCaptureJacketImage);
    buttons->addWidget(btSaveJacketPictures);
    buttons->addWidget(btCancelJacketPictures);
    buttons->addStretch();

    JacketPicture = new QLabel(this);
    JacketPicture->setObjectName("JacketPicture");
    JacketPicture->setFixedSize(ViewWidth, ViewHeight);
    JacketPicture->setFrameShape(QFrame::StyledPanel);
    JacketPicture->setAlignment(Qt::AlignCenter);
    JacketPicture->setStyleSheet(QStringLiteral("background: black;"));
    JacketInfoLabel = new QLabel("Load a picture or capture the current frame. The jacket picture is saved "
                                 "in the sizes of both TV systems.",
                                 this);
    JacketInfoLabel->setObjectName("JacketInfoLabel");
    JacketInfoLabel->setWordWrap(true);
    JacketInfoLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    JacketImageProgress = new QProgressBar(this);
    JacketImageProgress->setObjectName("JacketImageProgress");
    JacketImageProgress->setTextVisible(true);
    JacketImageProgress->hide();
    JacketImageProgressLabel = new QLabel(this);
    JacketImageProgressLabel->setObjectName("JacketImageProgressLabel");
    JacketImageProgressLabel->setProperty(FixedTextProperty, true);
    JacketImageProgressLabel->hide();
    JacketSavedMessage = new QLabel(this);
    JacketSavedMessage->setObjectName("JacketSavedMessage");
    JacketSavedMessage->setProperty(FixedTextProperty, true);
    JacketSavedMessage->setStyleSheet(QStringLiteral("color: #008000; font-weight: bold;"));
    JacketSavedMessage->hide();

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    side->addWidget(JacketInfoLabel);
    side->addWidget(JacketImageProgress);
    side->addWidget(JacketImageProgressLabel);
    side->addWidget(JacketSavedMessage);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(JacketPicture, 0, Qt::AlignTop);
    layout->addLayout(side, 1);

    // Defaults for a page used on its own; the window puts its dialogs and options in place.
    CurrentSettings = [] {
        TJacketSettings s;
        s.EncoderPath = DefaultEncoderPath();
        return s;
    };
    // Stands for the option to save for both TV systems; without a window to answer, it is off.
    PalAndNtsc = [] { return false; };
    ChoosePictureFile = [this] {
        return QFileDialog::getOpenFileName(this, "Load Jacket Picture", QString(),
                                            "Pictures (*.bmp *.jpg *.jpeg *.png *.tif *.tiff);;All files (*)");
    };
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QMsg("GEN36"), start);
    };
    ShowError = [this](const std::string& text) { QMessageBox::warning(this, "Framewright", Q(text)); };
    WriteLog = [](const std::string&) {};

    // The function is looked up at the click, not now, so a dialog put in place after construction
    // is the one used. An empty name means the user cancelled, and the current picture stays.
    connect(btLoadJacketPicture, &QToolButton::clicked, this, [this] {
        const QString name = ChoosePictureFile();
        if (!name.isEmpty())
            LoadPicture(name);
    });
    connect(btCaptureJacketImage, &QToolButton::clicked, this, [this] { CapturePicture(); });
    connect(btSaveJacketPictures, &QToolButton::clicked, this, [this] { SavePictures(); });
    // Only asks the session to stop. The progress display goes away when OperationFinished reports
    // the end.
    connect(btCancelJacketPictures, &QToolButton::clicked, this, [this] {
        if (Session)
            Session->Run(TCommandId::CancelOperation);
    });
}

// The session holds a pointer to this page as its observer, so the page has to sign off before it
// is gone.
TJacketPage::~TJacketPage()
{
    Unbind();
}

// Can be called repeatedly: the pointer is cleared, so a second call, such as the one from the
// destructor, does nothing.
void TJacketPage::Unbind()
{
    if (Session)
        Session->Unsubscribe(this);
    Session = nullptr;
}

// Leaves the earlier session first, so the page is subscribed to one at a time. The button states
// are fetched at once because CommandStatesChanged tells only of later changes.
void TJacketPage::Bind(TEditorSession& session)
{
    Unbind();
    Session = &session;
    Session->Subscribe(this);
    ShowButtons(Session->CommandStates());
}

// True only for a running jacket save; another long operation in the session does not count.
bool TJacketPage::Saving() const
{
    return Session && Session->RunningOperation() == TLongOperationKind::JacketSaving;
}

const TBitmap24& TJacketPage::Picture() const
{
    // A bitmap that lives as long as the program, so that a reference can be returned even without
    // a session.
    static const TBitmap24 none;
    return Session ? Session->JacketPicture() : none;
}

// The three commands follow the session's states. Cancel follows the running operation instead,
// and is shown or hidden rather than enabled.
void TJacketPage::ShowButtons(const TCommandStates& s)
{
    btLoadJacketPicture->setEnabled(s.Enabled(TCommandId::LoadJacketPicture));
    btCaptureJacketImage->setEnabled(s.Enabled(TCommandId::CaptureJacketPicture));
    btSaveJacketPictures->setEnabled(s.Enabled(TCommandId::SaveJacketPictures));
    btCancelJacketPictures->setVisible(Saving());
}

// Draws the session's picture into the preview, keeping its shape: in a box of 192 by 144, a
// picture of 1920 by 1080 becomes 192 by 108, with black above and below. Smaller pictures are
// enlarged.
void TJacketPage::ShowPicture()
{
    const QPixmap pixmap = QPixmap::fromImage(ImageFromBitmap(Picture()));
    JacketPicture->setPixmap(pixmap.scaled(JacketPicture->contentsRect().size(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    // The message belongs to an earlier save and would be wrong beside a new picture.
    JacketSavedMessage->hide();
}

// Reads the file, converts it and offers it to the session. The preview changes only after the
// session has accepted the picture, so a failure leaves the old one on view.
bool TJacketPage::LoadPicture(const QString& fileName)
{
    if (!Session)
        return false;
    QImageReader reader(fileName);
    // Applies the orientation stored in the file, so that a photo taken with the camera turned
    // appears upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        ShowError(MsgFormat("TRC6", S(fileName) + " (" + S(reader.errorString()) + ")"));
        return false;
    }
    if (!Session->SetJacketPicture(BitmapFromImage(image)))
        return false;
    ShowPicture();
    return true;
}

// The session takes the frame itself; the page only redraws from the result.
bool TJacketPage::CapturePicture()
{
    if (!Session || !Session->CaptureJacketPicture())
        return false;
    ShowPicture();
    return true;
}

bool TJacketPage::SavePictures()
{
    // Checked here as well as on the button, since this method is public and can be called without
    // a click.
    if (!Session || !Session->CommandStates().Enabled(TCommandId::SaveJacketPictures))
        return false;
    const bool video = Session->VideoOpen();
    // The folder dialog opens where the video lies: "/films/a.mpg" gives "/films". Without an open
    // video it gets an empty start folder.
    const QString start = video ? Q(std::filesystem::path(Session->VideoName()).parent_path().string()) : QString();
    const QString folder = ChooseFolder(start);
    if (folder.isEmpty())
        return false;
    TJacketRequest request;
    request.Folder = S(folder);
    // The options are read after the folder is chosen, so the save uses them as they stand at that
    // moment.
    request.Settings = CurrentSettings();
    request.PalAndNtsc = PalAndNtsc();
    // Ok tells whether the save was started, not how it ended; that comes with OperationFinished.
    return Session->SaveJacketPictures(request).Ok;
}

void TJacketPage::OperationStarted(const TOperationProgress& progress)
{
    if (progress.Kind != TLongOperationKind::JacketSaving)
        return;
    JacketSavedMessage->hide();
    // An empty bar until the first report. A range of 0 to 0 would make Qt show a moving busy bar
    // instead.
    JacketImageProgress->setRange(0, 1);
    JacketImageProgress->setValue(0);
    JacketImageProgress->setFormat(QString());
    JacketImageProgressLabel->clear();
    JacketImageProgress->show();
    JacketImageProgressLabel->show();
    btCancelJacketPictures->show();
}

void TJacketPage::OperationProgressed(const TOperationProgress& progress)
{
    if (progress.Kind != TLongOperationKind::JacketSaving)
        return;
    // A total of 0 becomes 1 for the same reason as at the start: the bar must not turn into a
    // busy display.
    JacketImageProgress->setRange(0, static_cast<int>(std::max<int64_t>(1, progress.Total)));
    JacketImageProgress->setValue(static_cast<int>(progress.Position));
    JacketImageProgress->setFormat(Q(progress.Caption));
    JacketImageProgressLabel->setText(Q(progress.Detail));
}

// Puts the progress controls away, then tells the result in one of three ways: silence after a
// cancel, the saved message and a log line per file on success, or an error.
void TJacketPage::OperationFinished(const TOperationOutcome& outcome)
{
    if (outcome.Kind != TLongOperationKind::JacketSaving)
        return;
    JacketImageProgress->hide();
    JacketImageProgressLabel->hide();
    btCancelJacketPictures->hide();
    // Session is set here, because these calls come only while the page is subscribed.
    const TJacketSaveResult& r = Session->LastJacketSave();
    QStringList files;
    for (const std::string& f : r.Files)
        files << Q(f);
    if (r.Cancelled) {
        // Nothing of the save is left; there is nothing to tell.
    } else if (r.Error.empty()) {
        JacketSavedMessage->setText(QMsg("GEN31"));
        JacketSavedMessage->show();
        for (const QString& f : files)
            WriteLog(S(f));
    } else {
        ShowError(outcome.Result.Message);
    }
    // Sent for all three results, so a listener also learns of a cancelled or failed save.
    emit SaveFinished(files, Q(r.Error));
}

} // namespace fw
