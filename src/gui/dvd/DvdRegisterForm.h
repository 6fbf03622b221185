#pragma once
// The register view window: the navigator's 24 SPRMs and 16 GPRMs with their decoded values,
// read four times a second. Only the cells whose value changed are written; every change is also
// handed to the log sink as one line.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "dvdplayer/DvdDebugger.h"
#include "dvdplayer/RegisterView.h"

class QSplitter;
class QTableWidget;
class QTimer;

namespace fw {

class TDvdRegisterForm final : public QWidget {
    Q_OBJECT
public:
    // The registers of the playing volume; nullopt while nothing plays (the view then keeps its
    // last values).
    using TRegisterSource = std::function<std::optional<dvd::TDvdRegisters>()>;
    using TLogSink = std::function<void(const std::string&)>;

    explicit TDvdRegisterForm(QWidget* parent = nullptr);

    void SetSource(TRegisterSource source) { Source = std::move(source); }
    // The navigator's debugger, for the rows' marks (untouched rows grey, the register the last
    // command wrote in a colour of its own) and each value's hint (how often commands wrote it,
    // and the command that wrote it last); null while nothing plays.
    using TDebuggerSource = std::function<const dvd::TDvdDebugger*()>;
    void SetDebugger(TDebuggerSource source) { Debugger = std::move(source); }
    void SetLogSink(TLogSink sink) { Log = std::move(sink); }
    // Called when the view is shown or hidden, so that the player can disable its button.
    std::function<void(bool shown)> OnShown;
    // The window the keyboard belongs to; a tick or a click on the view hands the focus back.
    QWidget* Owner = nullptr;

    // Values to 0 and nothing shown: the next read logs every register as "initialised to".
    void ResetRegisterView();
    // Reads the registers (nothing while nothing plays or a read is in progress) and shows them.
    void ReadAllRegisters();
    // Shows the view at the left of player, as high as the player.
    void ShowBeside(QWidget* player);

    const dvd::TRegisterView& View() const { return Regs; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The controls; from outside they are found by their object names (the field names).
    QSplitter* JvSplitter1;
    QTableWidget* SPRMList;
    QTableWidget* GPRMList;

    QTimer* Timer;

    void ShowRegisters(const std::vector<std::string>& lines);
    void ShowMarks();
    void ReturnFocus();

    TRegisterSource Source;
    TDebuggerSource Debugger;
    // What each row shows of its mark and hint, by RegisterName numbering (GPRMs, then SPRMs).
    std::array<int, dvd::GprmCount + dvd::SprmCount> ShownMarks{};
    std::array<QString, dvd::GprmCount + dvd::SprmCount> ShownHints;
    TLogSink Log;
    dvd::TRegisterView Regs;
    bool Reading = false;
};

} // namespace fw
