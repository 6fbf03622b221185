// The main window's Jacket page and encoder program option, joined to the session and the
// Jacket options.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/EditorSession.h"
#include "gui/options/ChapterOptionsPage.h"
#include "gui/common/GuiText.h"
#include "gui/options/JacketOptionsPage.h"
#include "gui/pages/JacketPage.h"
#include "gui/pages/LogPage.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "pictures/EncoderProcess.h"

namespace fw {

void TMainWindow::BindJacket()
{
    TJacketOptionsPage* options = PreferencesTab->JacketOptionsTab;
    // An empty encoder option means our own encoder program beside the executable.
    auto encoderPath = [options] {
        const std::string path = S(options->TMPEGEncPath->text().trimmed());
        return path.empty() ? DefaultEncoderPath() : path;
    };
    connect(options->TMPEGEncPath, &QLineEdit::textChanged, this,
            [this, encoderPath] { Session->SetEncoderPath(encoderPath()); });
    Session->SetEncoderPath(encoderPath());

    JacketTab->Bind(*Session);
    JacketTab->CurrentSettings = [this, options, encoderPath] {
        TJacketSettings s;
        s.SaveOption = options->JacketSaveOption->currentIndex() == JacketAsMpegPs ? JacketAsMpegPs : JacketAsBitmaps;
        s.EncoderPath = encoderPath();
        s.Filter = std::max(0, PreferencesTab->ChapterOptionsTab->ImageFilter->currentIndex());
        return s;
    };
    JacketTab->PalAndNtsc = [options] { return options->PalAndNTSC->isChecked(); };
    // The picture dialog starts in the folder of the last picture loaded.
    JacketTab->ChoosePictureFile = [this] {
        TUserPrompt::TFileChoice choice;
        choice.Title = "Load Jacket Picture";
        choice.Filter = "Pictures|*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff|All files|*";
        choice.Kind = "LoadJacketPictureDialog";
        const std::vector<std::string> files = Prompt().OpenFiles(choice);
        return files.empty() ? QString() : Q(files.front());
    };
    JacketTab->ShowError = [this](const std::string& text) {
        LogTab->ReportError(text);
        Prompt().Error(text);
    };
    JacketTab->WriteLog = [this](const std::string& text) { LogTab->WriteLog(text); };
}

} // namespace fw
