#pragma once
// What a person does with the controls, as mouse and key events on the real widgets: a button or
// a tab clicked, a box ticked, an item chosen from a drop-down list, a number typed, a grid cell
// clicked or double-clicked, a context menu item chosen, a slider handle dragged. Each helper
// fails the test when the control does not answer as a person would see it answer.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace fwtest {

// A left click in the middle of the button (a disabled button takes none).
inline void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks the tab of page in tabs.
inline void ShowPage(QTabWidget& tabs, QWidget* page)
{
    const int index = tabs.indexOf(page);
    ASSERT_GE(index, 0) << page->objectName().toStdString();
    ASSERT_TRUE(tabs.isTabEnabled(index)) << page->objectName().toStdString();
    QTabBar* bar = tabs.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(tabs.currentIndex(), index) << page->objectName().toStdString();
}

// Clicks the check box (or any checkable button) when it is not in the state wanted.
inline void SetChecked(QAbstractButton& box, bool checked)
{
    ASSERT_TRUE(box.isEnabled()) << box.objectName().toStdString();
    if (box.isChecked() != checked)
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
    ASSERT_EQ(box.isChecked(), checked) << box.objectName().toStdString();
}

// Opens the list from the keyboard, walks to the item and takes it with Enter: the list reports
// one choice, as a person's pick does, and the items passed on the way are not chosen.
inline void ChooseItem(QComboBox& combo, const QString& text)
{
    const int wanted = combo.findText(text);
    ASSERT_GE(wanted, 0) << text.toStdString();
    QTest::keyClick(&combo, Qt::Key_F4);
    QAbstractItemView* list = combo.view();
    ASSERT_TRUE(list->isVisible()) << combo.objectName().toStdString();
    for (int guard = 0; list->currentIndex().row() != wanted && guard < combo.count(); ++guard)
        QTest::keyClick(list, list->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(combo.currentIndex(), wanted) << text.toStdString();
}

// Replaces the text of a line or spin box by typing: all of it selected, then the new text.
inline void TypeOver(QWidget& field, const QString& text)
{
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
}

inline QPoint CellCentre(const QTableWidget& grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column)).center();
}

// Clicks the grid's cell (its page must be in sight).
inline void ClickCell(QTableWidget& grid, int row, int column)
{
    ASSERT_TRUE(grid.isVisible()) << grid.objectName().toStdString();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row, column));
    ASSERT_EQ(grid.currentRow(), row) << grid.objectName().toStdString();
}

inline void DoubleClickCell(QTableWidget& grid, int row, int column)
{
    ASSERT_NO_FATAL_FAILURE(ClickCell(grid, row, column));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row, column));
}

// The right mouse button on target as the platform reports it: a context menu event at point.
inline void RightClick(QWidget& target, QPoint point)
{
    QContextMenuEvent menu(QContextMenuEvent::Mouse, point, target.mapToGlobal(point));
    QApplication::sendEvent(&target, &menu);
}

// Right-clicks target and clicks the item named action of the menu that opens.
inline void ChooseFromContextMenu(QWidget& target, QPoint point, const char* action)
{
    RightClick(target, point);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu opened on " << target.objectName().toStdString();
    QAction* item = menu->findChild<QAction*>(action);
    ASSERT_NE(item, nullptr) << action;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// A drag of a slider's handle: pressed where the handle stands at the left end, moved a pixel at
// a time (each position a person passes) until the slider shows value, and released by Release.
class TSliderDrag {
public:
    explicit TSliderDrag(QSlider& slider) : Slider(slider), At(3, slider.height() / 2)
    {
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(Slider.isSliderDown()) << "the press missed the handle";
    }
    // False when the end of the bar is reached first.
    bool MoveTo(int value)
    {
        while (Slider.value() != value) {
            const int step = Slider.value() < value ? 1 : -1;
            if (At.x() + step < 0 || At.x() + step >= Slider.width())
                return false;
            At.rx() += step;
            Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        return true;
    }
    void Release() { Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }

private:
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(At), Slider.mapToGlobal(QPointF(At)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&Slider, &e);
    }
    QSlider& Slider;
    QPoint At;
};

} // namespace fwtest
