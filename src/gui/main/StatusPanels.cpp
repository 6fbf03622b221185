#include "gui/main/StatusPanels.h"

#include <QHBoxLayout>
#include <QLabel>

#include "gui/common/Controls.h"

namespace fw {

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent)
{
    setObjectName("MainStatusPanel");
    AudioTimeCodePanel = MakeLcdPanel(this, "AudioTimeCodePanel", "Audio Time Code", 110);
    FrameCountPanel = MakeLcdPanel(this, "FrameCountPanel", "Frame Number", 80);
    FrameTypePanel = MakeLcdPanel(this, "FrameTypePanel", "Frame Type", 30);
    TimeCodePanel = MakeLcdPanel(this, "TimeCodePanel", "Video Time Code", 110);
    // The frame number in yellow, the frame type in red; the time codes keep the lime of the panels.
    const QString ink = QStringLiteral("QLabel { background: black; color: %1; border: 1px inset #444; }");
    FrameCountPanel->setStyleSheet(ink.arg(QStringLiteral("yellow")));
    FrameTypePanel->setStyleSheet(ink.arg(QStringLiteral("red")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(6);
    layout->addWidget(AudioTimeCodePanel);
    layout->addStretch();
    layout->addWidget(FrameCountPanel);
    layout->addWidget(FrameTypePanel);
    layout->addStretch();
    layout->addWidget(TimeCodePanel);
}

void TStatusPanels::Show(const QString& audioTime, const QString& frame, const QString& frameType,
                         const QString& timeCode)
{
    AudioTimeCodePanel->setText(audioTime);
    // Seven characters, the number at the right (the panel's font has cells of one width).
    FrameCountPanel->setText(frame.isEmpty() ? frame : frame.rightJustified(FrameCountWidth, QLatin1Char(' ')));
    FrameTypePanel->setText(frameType);
    TimeCodePanel->setText(timeCode);
}

} // namespace fw
