#pragma once
// The user operations view window: one row per user operation with an image saying whether the
// playing volume prohibits it at the moment. Each change of the prohibited set is logged.

#include <QWidget>

#include <functional>
#include <string>

#include "dvdplayer/RegisterView.h"

class QTableWidget;

namespace fw {

class TDvdUserOpsForm final : public QWidget {
    Q_OBJECT
public:
    using TLogSink = std::function<void(const std::string&)>;

    explicit TDvdUserOpsForm(QWidget* parent = nullptr);

    void SetLogSink(TLogSink sink) { Log = std::move(sink); }
    // Called when the view is shown or hidden, so that the player can disable its button.
    std::function<void(bool shown)> OnShown;
    QWidget* Owner = nullptr;

    // Every row allowed while a volume plays, neutral while none does.
    void ResetUserOpsView(bool playing);
    // The prohibited user operations changed to flags (one bit per row).
    void ShowUserOps(uint32_t flags);
    // Shows the view at the right of player, as high as the player.
    void ShowBeside(QWidget* player);

    const dvd::TUserOpsView& View() const { return Ops; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The controls; from outside they are found by their object names (the field names).
    QTableWidget* Grid;

    void ShowRows();

    TLogSink Log;
    dvd::TUserOpsView Ops;
};

} // namespace fw
