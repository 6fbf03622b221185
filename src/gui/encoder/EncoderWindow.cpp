/*
 * Lets the user edit an encoder job's settings in a modal dialog before the job runs. The fields
 * are filled from the settings, and the values go back only after the dialog is accepted, so the
 * caller's settings stay untouched on Cancel or when there is no display; both return false. The
 * language file has to be chosen before the first text is fetched, and the application object has
 * to exist before the first widget.
 */
#include "encoder/EncoderWindow.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw {

namespace {

// The range goes in before the value, because a spin box clamps what it is given: with Qt's
// default range of 0 to 99, a width of 720 would end up as 99.
QSpinBox* NewSpin(int lo, int hi, int step, int value, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
}

// The window's texts come from the message catalogue, in the language the editor uses (it names
// its language file in FRAMEWRIGHT_LANGUAGE_FILE for the programs it starts).
QString T(const char* key)
{
    return QString::fromStdString(Msg(key));
}

} // namespace

bool EditSettingsInWindow(TEncoderSettings& settings, int& argc, char** argv)
{
    // Qt ends the process when it finds no display; say what to do instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "framewright-encode: no display for the settings window; start the job with /encode"
                  << std::endl;
        return false;
    }
    if (const char* language = std::getenv("FRAMEWRIGHT_LANGUAGE_FILE"))
        SetCurrentLanguageFile(language);
    // Qt keeps the reference to argc and may remove the arguments it handles itself, which is why
    // the caller's own variable is passed. The dialog is declared after the application and so is
    // destroyed before it.
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(T("ENC1"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(T("ENC2"), new QLabel(QString::fromStdString(settings.SourceFileName), &dialog));
    form->addRow(T("ENC3"), new QLabel(QString::fromStdString(settings.OutputFileName), &dialog));
    auto* width = NewSpin(16, 4095, 2, settings.Width, &dialog);
    auto* height = NewSpin(16, 4095, 2, settings.Height, &dialog);
    form->addRow(T("ENC4"), width);
    form->addRow(T("ENC5"), height);
    // Shown in kbit/s but kept in bit/s. The division drops the remainder, so 6000500 shows as
    // 6000 and is written back as 6000000 when accepted, even if the field was not touched.
    auto* bitRate = NewSpin(100, 80000, 100, static_cast<int>(settings.BitRate / 1000), &dialog);
    bitRate->setSuffix(QStringLiteral(" kbit/s"));
    form->addRow(T("ENC6"), bitRate);
    auto* aspect = new QComboBox(&dialog);
    aspect->addItems({T("ENC8"), QStringLiteral("4:3"), QStringLiteral("16:9"),
                      QStringLiteral("2.21:1")});
    // Codes 1 to 4 map to list entries 0 to 3. A code outside that range is pulled to the nearest
    // end: 0 selects the first entry and is saved as 1.
    aspect->setCurrentIndex(std::clamp(settings.AspectCode, 1, 4) - 1);
    form->addRow(T("ENC7"), aspect);
    auto* pFrames = NewSpin(0, 100, 1, settings.PFrames, &dialog);
    auto* bFrames = NewSpin(0, 4, 1, settings.BFrames, &dialog);
    auto* maxGop = NewSpin(0, 255, 1, settings.MaxGopFrames, &dialog);
    auto* closed = new QCheckBox(T("ENC12"), &dialog);
    closed->setChecked(settings.ClosedGops);
    form->addRow(T("ENC9"), pFrames);
    form->addRow(T("ENC10"), bFrames);
    form->addRow(T("ENC11"), maxGop);
    form->addRow(QString(), closed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(T("ENC14"));
    buttons->addButton(T("ENC13"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The editor that started us may be always on top (and rolls itself up meanwhile): the window
    // the user must answer comes up above it.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The step of 2 does not stop an odd number from being typed, so the lowest bit is cleared:
    // 721 becomes 720, and the maximum 4095 becomes 4094.
    settings.Width = width->value() & ~1;
    settings.Height = height->value() & ~1;
    settings.BitRate = static_cast<int64_t>(bitRate->value()) * 1000;
    settings.AspectCode = aspect->currentIndex() + 1;
    settings.PFrames = pFrames->value();
    settings.BFrames = bFrames->value();
    settings.MaxGopFrames = maxGop->value();
    settings.ClosedGops = closed->isChecked();
    return true;
}

} // namespace fw
