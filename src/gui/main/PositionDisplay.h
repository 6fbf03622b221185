#pragma once
// The displays that follow the shown frame beyond the status panels: the marker indicator with its
// record number, the flags of the pending start and end marks, the scrub bar's remaining-time hint, the colour of the GOP length panel, and the
// remaining-time bar over the scrub bar while playing.

#include <QObject>
#include <QString>

#include "app/SessionEvents.h"

namespace fw {

class TMainWindow;

class TPositionDisplay final : public QObject, private TSessionObserver {
    Q_OBJECT
public:
    // Subscribes to the window's session (which must outlive it).
    explicit TPositionDisplay(TMainWindow& window);
    ~TPositionDisplay() override;

    // The colour of a GOP length: red outside minimum..maximum, white at the minimum, lime otherwise.
    static QString GopLengthColour(int length, int minimum, int maximum);
    // The scrub bar's hint: "Remaining:", a space and the time code of the frames left.
    QString RemainingHint(int64_t frame) const;
    // The remaining-time bar's caption: the time code of the frames left after frame.
    QString RemainingTime(int64_t frame) const;

private:
    void Refresh();
    void FrameShown(int64_t frame, int64_t timelinePosition) override;
    void TableChanged(const TTableChange& change) override;
    void FilesClosed() override;
    void CommandStatesChanged(const TCommandStates& states) override;
    void PlaybackChanged(TPlayMode mode) override;

    TMainWindow& Window;
    int FlagKind = -1;   // the marker kind whose colours the flag's style sheet has
};

} // namespace fw
