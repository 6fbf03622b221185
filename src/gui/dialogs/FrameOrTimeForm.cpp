/*
 * Asks the user for a frame number or a time code in one small modal form. The constructor builds
 * both entry fields in the same grid cell and shows the one the mode asks for. The caller runs the
 * dialog and, once it is accepted, reads the result through FrameValue or TimeValue. OK closes the
 * form without checking the entry, so a time has to be judged by what TimeValue returns.
 */
#include "gui/dialogs/FrameOrTimeForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "core/MessageCatalogue.h"

namespace fw {

TFrameOrTimeForm::TFrameOrTimeForm(QWidget* parent, const QString& caption, TMode mode, int lastFrame,
                                   int currentFrame, int hours, int minutes, int seconds)
    : QDialog(parent)
{
    setObjectName("FrameOrTimeForm");
    setWindowTitle(caption);
    auto* grid = new QGridLayout(this);
    PromptLabel = new QLabel(QString::fromStdString(Msg(mode == TMode::Frame ? "FTF1" : "FTF2")), this);
    PromptLabel->setObjectName("PromptLabel");
    FrameEdit = new QSpinBox(this);
    FrameEdit->setObjectName("FrameEdit");
    // The range has to be set before the value: a spin box starts with 0 to 99 and clamps what it
    // is given, so frame 1200 would become 99. A negative lastFrame gives the range 0 to 0.
    FrameEdit->setRange(0, std::max(0, lastFrame));
    FrameEdit->setValue(currentFrame);
    TimeEdit = new QLineEdit(this);
    TimeEdit->setObjectName("TimeEdit");
    TimeEdit->setInputMask("9:99:99");
    TimeEdit->setMaxLength(7);
    // The mask has one digit for the hours, so they are taken modulo 10: 12 hours, 5 minutes and 7
    // seconds become "2:05:07".
    TimeEdit->setText(QString("%1:%2:%3").arg(hours % 10).arg(minutes, 2, 10, QChar('0')).arg(seconds, 2, 10, QChar('0')));
    grid->addWidget(PromptLabel, 0, 0);
    // Both fields share one place; the mode shows one of them.
    grid->addWidget(FrameEdit, 0, 1);
    grid->addWidget(TimeEdit, 0, 1);
    FrameEdit->setVisible(mode == TMode::Frame);
    TimeEdit->setVisible(mode == TMode::Time);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 1, 0, 1, 2);
    (mode == TMode::Frame ? static_cast<QWidget*>(FrameEdit) : TimeEdit)->setFocus();
}

int TFrameOrTimeForm::FrameValue() const
{
    return FrameEdit->value();
}

bool TFrameOrTimeForm::TimeValue(int& hours, int& minutes, int& seconds) const
{
    // "1:05:30" splits into 1, 5 and 30 and is accepted; "1:75:00" is refused for its minutes. An
    // empty part fails in toInt and refuses the whole time. The three results are written before
    // the check, so after false they must not be used.
    const QStringList parts = TimeEdit->text().split(':');
    if (parts.size() != 3)
        return false;
    bool okH = false, okM = false, okS = false;
    hours = parts[0].trimmed().toInt(&okH);
    minutes = parts[1].trimmed().toInt(&okM);
    seconds = parts[2].trimmed().toInt(&okS);
    return okH && okM && okS && minutes < 60 && seconds < 60;
}

} // namespace fw
