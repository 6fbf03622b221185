/*
 * Presents an MPEG-1 source beside the settings for its MPEG-2 target and returns the user's
 * choices. Execute runs the whole path: it applies the current language, lets Fill copy the form
 * into the controls, shows the dialog and, after an accept, has Choice read the controls back. The
 * controls themselves hold the state between those steps. As the dialog object can be run again,
 * Fill has to undo what an earlier source left behind, such as a red mark or old picture sizes.
 */
#include "gui/dialogs/VideoTranscoderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/LanguageFiles.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"
#include "gui/dialogs/QtPrompt.h"
#include "stream/ProjectParameters.h"

namespace fw {

namespace {

// In kbit/s: the spin box runs from 1400 to 9800 in steps of 100 and starts at 6000. A typed value
// such as 6050 is still possible, since the step applies to the arrows alone.
enum : int { MinKbit = 1400, MaxKbit = 9800, KbitStep = 100, DefaultKbit = 6000 };

// Makes a fixed caption. Its object name identifies it among the dialog's controls, and the text
// given here is the built-in English one.
QLabel* Caption(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A label whose text the dialog sets; kept out of translation.
QLabel* Value(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setProperty(FixedTextProperty, true);
    // The minimum width keeps a label that is still empty from collapsing to nothing in the grid.
    l->setMinimumWidth(90);
    return l;
}

} // namespace

TVideoTranscoderDialog::TVideoTranscoderDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("VideoTranscoder");
    setModal(true);
    // The language file keeps this dialog's texts in a section of their own.
    setProperty(OwnTextsProperty, true);

    Mpeg1Panel = new QGroupBox("MPEG-1 Source", this);
    Mpeg1Panel->setObjectName("Mpeg1Panel");
    Mpeg1FileName = Value(Mpeg1Panel, "Mpeg1FileName");
    Mpeg1FileName->setWordWrap(true);
    Mpeg1FrameWidth = Value(Mpeg1Panel, "Mpeg1FrameWidth");
    Mpeg1FrameRate = Value(Mpeg1Panel, "Mpeg1FrameRate");
    Mpeg1AspectRatio = Value(Mpeg1Panel, "Mpeg1AspectRatio");
    Mpeg1Bitrate = Value(Mpeg1Panel, "Mpeg1Bitrate");
    auto* source = new QGridLayout(Mpeg1Panel);
    source->addWidget(Mpeg1FileName, 0, 0, 1, 2);
    source->addWidget(Caption(Mpeg1Panel, "Mpeg1FrameSizeLabel", "Frame Size:"), 1, 0);
    source->addWidget(Mpeg1FrameWidth, 1, 1);
    source->addWidget(Caption(Mpeg1Panel, "Mpeg1FrameRateLabel", "Frame Rate:"), 2, 0);
    // Left alignment keeps this label at its own width instead of the whole column's, so the red
    // background that Mark may give it stays around the value. The aspect ratio label is placed in
    // the same way for the same reason.
    source->addWidget(Mpeg1FrameRate, 2, 1, Qt::AlignLeft);
    source->addWidget(Caption(Mpeg1Panel, "Mpeg1AspectRatioLabel", "Aspect Ratio:"), 3, 0);
    source->addWidget(Mpeg1AspectRatio, 3, 1, Qt::AlignLeft);
    source->addWidget(Caption(Mpeg1Panel, "Mpeg1BitrateLabel", "Bit Rate:"), 4, 0);
    source->addWidget(Mpeg1Bitrate, 4, 1);
    source->setColumnStretch(1, 1);

    Mpeg2Panel = new QGroupBox("MPEG-2 Target", this);
    Mpeg2Panel->setObjectName("Mpeg2Panel");
    Mpeg2FrameSize = new QComboBox(Mpeg2Panel);
    Mpeg2FrameSize->setObjectName("Mpeg2FrameSize");
    Mpeg2AspectRatioLabel = Value(Mpeg2Panel, "Mpeg2AspectRatioLabel");
    Mpeg2Bitrate = new QSpinBox(Mpeg2Panel);
    Mpeg2Bitrate->setObjectName("Mpeg2Bitrate");
    // The range goes in before the value, because the spin box's default maximum of 99 would cut
    // 6000 down.
    Mpeg2Bitrate->setRange(MinKbit, MaxKbit);
    Mpeg2Bitrate->setSingleStep(KbitStep);
    Mpeg2Bitrate->setValue(DefaultKbit);
    Mpeg2Bitrate->setSuffix(" kbit/s");
    Mpeg2AdvancedSettings = new QCheckBox("Enable Advanced Encoder Settings", Mpeg2Panel);
    Mpeg2AdvancedSettings->setObjectName("Mpeg2AdvancedSettings");
    Mpeg2SaveName = new QLineEdit(Mpeg2Panel);
    Mpeg2SaveName->setObjectName("Mpeg2SaveName");
    // The name can't be typed: it comes from Fill or from the save dialog behind the button next
    // to it.
    Mpeg2SaveName->setReadOnly(true);
    btMpeg2SaveAs = new QToolButton(Mpeg2Panel);
    btMpeg2SaveAs->setObjectName("btMpeg2SaveAs");
    btMpeg2SaveAs->setText("...");
    // The dots are no word to translate, so the button is marked like the value labels.
    btMpeg2SaveAs->setProperty(FixedTextProperty, true);
    connect(btMpeg2SaveAs, &QToolButton::clicked, this, &TVideoTranscoderDialog::ChooseSaveName);
    auto* target = new QGridLayout(Mpeg2Panel);
    target->addWidget(Caption(Mpeg2Panel, "Mpeg2FrameSizeLabel", "Frame Size:"), 0, 0);
    target->addWidget(Mpeg2FrameSize, 0, 1, 1, 2, Qt::AlignLeft);
    target->addWidget(Caption(Mpeg2Panel, "Mpeg2AspectRatioCaption", "Aspect Ratio:"), 1, 0);
    target->addWidget(Mpeg2AspectRatioLabel, 1, 1, 1, 2);
    target->addWidget(Caption(Mpeg2Panel, "Mpeg2BitrateLabel", "Bit Rate:"), 2, 0);
    target->addWidget(Mpeg2Bitrate, 2, 1, 1, 2, Qt::AlignLeft);
    target->addWidget(Mpeg2AdvancedSettings, 3, 0, 1, 3);
    target->addWidget(Caption(Mpeg2Panel, "MPEG2SaveAsLabel", "Save As:"), 4, 0);
    target->addWidget(Mpeg2SaveName, 4, 1);
    target->addWidget(btMpeg2SaveAs, 4, 2);
    target->setColumnStretch(1, 1);

    btnTranscode = new QPushButton("Transcode", this);
    btnTranscode->setObjectName("btnTranscode");
    btnTranscode->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnTranscode, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnTranscode);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Mpeg1Panel);
    layout->addWidget(Mpeg2Panel);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    // Collecting stands after the last control has been made and before the first ApplyTexts,
    // which applies a language through what was collected. A control added to the dialog has to be
    // created above this point.
    Texts.Collect(this);
    ApplyTexts();
}

// May be called repeatedly: the constructor calls it once and Execute before each show, so a
// language chosen in between takes effect. The title and the save dialog's texts belong to no
// control inside the dialog, so they are fetched here one by one, each with an English text to
// fall back on.
void TVideoTranscoderDialog::ApplyTexts()
{
    const TLanguageTexts lang(CurrentLanguageFile(), "VideoTranscoder", TLanguageTexts::Section);
    Texts.Apply(lang);
    setWindowTitle(Q(lang.Text("Caption", "Video Transcoder")));
    SaveDialogTitle = Q(lang.Text("Mpeg2SaveDialog.DialogTitle", "Save MPEG-2 Video As"));
    // The filter is kept in Qt's form: "MPEG 2 Video|*.m2v" becomes "MPEG 2 Video (*.m2v)".
    SaveDialogFilter = TQtPrompt::QtFilter(lang.Text("Mpeg2SaveDialog.Filter", "MPEG 2 Video|*.m2v"));
}

// Shows a value in white on red when it is not accepted. The accepted case clears the style sheet
// again, so that a red mark from an earlier source does not stay on a good value.
void TVideoTranscoderDialog::Mark(QLabel* value, bool accepted)
{
    value->setAutoFillBackground(!accepted);
    value->setStyleSheet(accepted ? QString() : QStringLiteral("background: red; color: white; padding: 0 4px;"));
}

void TVideoTranscoderDialog::Fill(const TTranscoderForm& form)
{
    Mpeg1FileName->setText(Q(form.Mpeg1FileName));
    // Width and height share this one label, for example "352 x 288".
    Mpeg1FrameWidth->setText(QString("%1 x %2").arg(form.Mpeg1FrameWidth).arg(form.Mpeg1FrameHeight));
    Mpeg1FrameRate->setText(Q(form.FrameRateText));
    Mark(Mpeg1FrameRate, form.FrameRateAccepted);
    Mpeg1AspectRatio->setText(Q(form.AspectText));
    Mark(Mpeg1AspectRatio, form.AspectAccepted);
    Mpeg1Bitrate->setText(Q(FormatVideoBitRate(static_cast<uint32_t>(form.SourceBitRate))));
    // The sizes of the previous source are removed first; otherwise the list would grow with each
    // call and the index returned by Choice would no longer match form.FrameSizes.
    Mpeg2FrameSize->clear();
    for (const std::string& size : form.FrameSizes)
        Mpeg2FrameSize->addItem(Q(size));
    // The first size is preselected each time. The bit rate and the advanced settings box are not
    // touched by Fill, so they keep what the user set last while this dialog object lives.
    Mpeg2FrameSize->setCurrentIndex(0);
    Mpeg2AspectRatioLabel->setText(Q(form.TargetAspectText));
    Mpeg2SaveName->setText(Q(form.SaveName));
}

TTranscodeChoice TVideoTranscoderDialog::Choice() const
{
    TTranscodeChoice c;
    // A combo box without entries reports index -1, which becomes 0 here. The result is a position
    // in the FrameSizes that Fill was given, not a size in pixels.
    c.FrameSize = std::max(0, Mpeg2FrameSize->currentIndex());
    // The spin box value passes through ValidTranscodeBitRate, so the result need not be the very
    // number shown.
    c.BitRateKbit = ValidTranscodeBitRate(Mpeg2Bitrate->value());
    c.AdvancedSettings = Mpeg2AdvancedSettings->isChecked();
    c.SaveName = S(Mpeg2SaveName->text());
    return c;
}

bool TVideoTranscoderDialog::Execute(const TTranscoderForm& form, TTranscodeChoice& choice)
{
    ApplyTexts();
    Fill(form);
    // On a cancel the caller's choice is left exactly as it was passed in.
    if (exec() != QDialog::Accepted)
        return false;
    choice = Choice();
    return true;
}

void TVideoTranscoderDialog::ChooseSaveName()
{
    // The dialog opens at the present name. A cancel returns an empty string, and the old name
    // then stays in the field.
    const QString name = QFileDialog::getSaveFileName(this, SaveDialogTitle, Mpeg2SaveName->text(), SaveDialogFilter);
    if (!name.isEmpty())
        Mpeg2SaveName->setText(name);
}

} // namespace fw
