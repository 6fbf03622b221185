#include "gui/pages/JacketPage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/EditorSession.h"
#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"
#include "pictures/EncoderProcess.h"
#include "preview/FrameGrab.h"

namespace fw {

namespace {

enum : int { ViewWidth = 192, ViewHeight = 144 };

TBitmap24 BitmapFromImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TBitmap24 b(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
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
    btCaptureJacketImage->setEnabled(false);
    btSaveJacketPictures->setEnabled(false);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(btLoadJacketPicture);
    buttons->addWidget(btCaptureJacketImage);
    buttons->addWidget(btSaveJacketPictures);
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

    connect(btLoadJacketPicture, &QToolButton::clicked, this, [this] {
        const QString name = ChoosePictureFile();
        if (!name.isEmpty())
            LoadPicture(name);
    });
    connect(btCaptureJacketImage, &QToolButton::clicked, this, [this] { CapturePicture(); });
    connect(btSaveJacketPictures, &QToolButton::clicked, this, [this] { SavePictures(); });
}

TJacketPage::~TJacketPage()
{
    if (Worker) {
        Worker->wait();
        delete Worker;
    }
}

void TJacketPage::ShowPicture()
{
    const QPixmap pixmap = QPixmap::fromImage(ImageFromBitmap(JacketBitmap));
    JacketPicture->setPixmap(pixmap.scaled(JacketPicture->contentsRect().size(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    btSaveJacketPictures->setEnabled(!Saving());
    JacketSavedMessage->hide();
}

bool TJacketPage::LoadPicture(const QString& fileName)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        ShowError(MsgFormat("TRC6", S(fileName) + " (" + S(reader.errorString()) + ")"));
        return false;
    }
    JacketBitmap = BitmapFromImage(image);
    ShowPicture();
    return true;
}

bool TJacketPage::CapturePicture()
{
    if (!Session || !Session->VideoOpen() || Session->Display().LastPicture.Empty())
        return false;
    JacketBitmap = CaptureVideoArea(Session->Display(), cm4x3From16x9BMP);
    ShowPicture();
    return JacketBitmap.Width > 0;
}

bool TJacketPage::SavePictures()
{
    if (Saving() || JacketBitmap.Width <= 0)
        return false;
    const bool video = Session && Session->VideoOpen();
    const QString start = video ? Q(std::filesystem::path(Session->VideoName()).parent_path().string()) : QString();
    const QString folder = ChooseFolder(start);
    if (folder.isEmpty())
        return false;
    const TTvSystem system = video ? TvSystemOf(Session->SequenceHeader()) : TvUnknown;
    const TJacketSettings settings = CurrentSettings();
    const bool both = PalAndNtsc();
    // Without the encoder program the files are still made, as bitmaps; the user is told why.
    if (settings.SaveOption == JacketAsMpegPs && !EncoderPresent(settings.EncoderPath))
        ShowError(MsgFormat("TRC7", settings.EncoderPath));

    btSaveJacketPictures->setEnabled(false);
    btLoadJacketPicture->setEnabled(false);
    JacketSavedMessage->hide();
    JacketImageProgress->setRange(0, static_cast<int>(JacketFileList(system, both).size()));
    JacketImageProgress->setValue(0);
    JacketImageProgress->show();
    JacketImageProgressLabel->show();
    const TBitmap24 picture = JacketBitmap;
    const std::string chosen = S(folder);
    auto files = std::make_shared<QStringList>();
    auto error = std::make_shared<QString>();
    Worker = QThread::create([this, picture, chosen, system, both, settings, files, error] {
        TProcessRunner runner;
        try {
            for (const std::string& f :
                 SaveJacketPictures(picture, chosen, system, both, settings, runner,
                                    [this](const std::string& name, int32_t w, int32_t h, int index, int count) {
                                        const QString file = Q(std::filesystem::path(name).filename().string());
                                        QMetaObject::invokeMethod(
                                            this, [this, file, w, h, index, count] { Progress(file, w, h, index, count); },
                                            Qt::QueuedConnection);
                                    }))
                *files << Q(f);
        } catch (const std::exception& e) {
            *error = Q(e.what());
        }
    });
    connect(Worker, &QThread::finished, this, [this, files, error] { Finished(*files, *error); });
    Worker->start();
    return true;
}

void TJacketPage::Progress(const QString& name, int width, int height, int index, int count)
{
    JacketImageProgress->setRange(0, count);
    JacketImageProgress->setValue(index + 1);
    JacketImageProgress->setFormat(name);
    JacketImageProgressLabel->setText(QString("%1 x %2").arg(width).arg(height));
}

void TJacketPage::Finished(const QStringList& files, const QString& error)
{
    if (Worker) {
        Worker->wait();
        Worker->deleteLater();
        Worker = nullptr;
    }
    JacketImageProgress->hide();
    JacketImageProgressLabel->hide();
    btLoadJacketPicture->setEnabled(true);
    if (error.isEmpty()) {
        btSaveJacketPictures->setEnabled(false);
        JacketSavedMessage->setText(QMsg("GEN31"));
        JacketSavedMessage->show();
        for (const QString& f : files)
            WriteLog(S(f));
    } else {
        btSaveJacketPictures->setEnabled(true);
        ShowError(MsgFormat("TRC5", S(error)));
    }
    emit SaveFinished(files, error);
}

} // namespace fw
