#include "gui/main/PositionDisplay.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ScrubBar.h"
#include "gui/main/MarkerColours.h"
#include "gui/pages/ProjectPage.h"
#include "gui/main/TransportRow.h"

namespace fw {

TPositionDisplay::TPositionDisplay(TMainWindow& window) : QObject(&window), Window(window)
{
    // The bar's caption is the time still to go, right-aligned.
    Window.FrameProgress->setTextVisible(true);
    Window.FrameProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Window.Session->Subscribe(this);
}

TPositionDisplay::~TPositionDisplay()
{
    if (Window.Session)
        Window.Session->Unsubscribe(this);
}

QString TPositionDisplay::GopLengthColour(int length, int minimum, int maximum)
{
    if (length < minimum || length > maximum)
        return QStringLiteral("red");
    return length == minimum ? QStringLiteral("white") : QStringLiteral("#39ff14");
}

QString TPositionDisplay::RemainingTime(int64_t frame) const
{
    const TEditorSession& s = *Window.Session;
    TTimeCode tc;
    s.Rates().FramesToTimeCode(std::max<int64_t>(0, s.LastFrame() - frame), tc);
    return Q(FormatTimeCode(tc, s.Rates().FrameRate));
}

QString TPositionDisplay::RemainingHint(int64_t frame) const
{
    return QMsg("GEN2", MsgPlace::ScrubBar) + " " + RemainingTime(frame);
}

void TPositionDisplay::Refresh()
{
    const TEditorSession& s = *Window.Session;
    TTransportRow& t = *Window.MainButtonPanel;
    const TMarkerIndication m = s.VideoOpen() ? s.MarkerIndication() : TMarkerIndication{};
    static const char* const Glyphs[] = {"", "C", "S", "X"};
    static const char* const Hints[] = {"", "RN1", "RN2", "RN3"};
    if (m.Kind >= MarkerChapter && m.Kind <= MarkerCut) {
        t.FrameDefinitionFlag->setText(Glyphs[m.Kind]);
        // In the colour of its kind, as the timeline draws the marker. Set only when the kind
        // changes: a style sheet restyles the label, and this runs for every frame shown.
        if (m.Kind != FlagKind) {
            FlagKind = m.Kind;
            t.FrameDefinitionFlag->setStyleSheet(
                QStringLiteral("QLabel { color: white; background: %1; border: 1px solid #303030; font-weight: bold; }")
                    .arg(MarkerColour(m.Kind).name()));
        }
        t.FrameDefinitionFlag->show();
        t.MainRecNo->setText(QString::number(m.Number));
        t.MainRecNo->show();
        if (!m.HintKept) {
            const QString hint = QMsg(Hints[m.Kind]);
            t.FrameDefinitionFlag->setToolTip(hint);
            t.MainRecNo->setToolTip(hint);
        }
    } else {
        t.FrameDefinitionFlag->hide();
        t.MainRecNo->hide();
    }
    // The pending start and end marks (of a cut or a subtitle) light their flags beside it.
    const TPendingMarkControls& marks = s.FrameControl().PendingControls;
    t.StartFrameFlag->setEnabled(marks.StartFrameFlagVisible);
    t.EndFrameFlag->setEnabled(marks.EndFrameFlagVisible);
}

void TPositionDisplay::FrameShown(int64_t frame, int64_t timelinePosition)
{
    const TEditorSession& s = *Window.Session;
    if (s.VideoOpen()) {
        Window.TrackBar->setToolTip(RemainingHint(timelinePosition));
        Window.FrameProgress->setFormat(RemainingTime(timelinePosition));
        if (const TFrameIndexRow* row = s.FrameIndexTable().Find(frame)) {
            const QString colour =
                GopLengthColour(row->GOPLength, s.Rates().MinGopLength, s.Rates().MaxGopLength);
            Window.ProjectTab->LCDGOPLength->setStyleSheet(
                QStringLiteral("QLabel { background: black; color: %1; border: 1px inset #444; }").arg(colour));
        }
    }
    // During playback the marker display follows when the window is idle: one refresh per shown
    // frame costs a lookup in the marker table only.
    Refresh();
}

void TPositionDisplay::TableChanged(const TTableChange&)
{
    Refresh();
}

void TPositionDisplay::CommandStatesChanged(const TCommandStates&)
{
    Refresh();
}

void TPositionDisplay::PlaybackChanged(TPlayMode mode)
{
    // Playing and fast play show the time still to go over the scrub bar; the GOP length panel
    // is hidden meanwhile by the session's states.
    const bool shown = mode == TPlayMode::Normal || mode == TPlayMode::Fast;
    Window.FrameProgress->setVisible(shown);
    if (shown)
        Window.FrameProgress->raise();
}

void TPositionDisplay::FilesClosed()
{
    Window.TrackBar->setToolTip(QString());
    Refresh();
}

} // namespace fw
