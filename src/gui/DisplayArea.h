#pragma once
// The video area's display: a plain child window that paints the last picture the frame display
// presented, scaled into its rectangle, on black. It is the screen the frame display draws on.

#include <QWidget>

#include "preview/VideoScreen.h"

namespace fw {

class TDisplayArea final : public QWidget, public TMemoryScreen {
    Q_OBJECT
public:
    explicit TDisplayArea(QWidget* parent = nullptr);

    bool PresentPicture(const TDisplayRect& target) override;
    void RepaintVideoArea() override { update(); }
    // Forgets the picture (the area paints black).
    void ClearPicture();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TDisplayRect Target;
    bool HasPicture = false;
};

} // namespace fw
