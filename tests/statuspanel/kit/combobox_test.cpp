/*
 * Checks the kit's combo box through events and its item delegate, without a real mouse. A wheel
 * event is sent straight to the box before and after it takes focus, and the heights of its rows
 * are asked from the delegate.
 */
#include "kitapplication.h"

#include "statuspanel/kit/vrcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QWheelEvent>

namespace {

using support::KitApplication;

using ComboBox = KitApplication;

// One notch is 120 units, and the negative sign turns the wheel towards the user, which selects
// the next entry.
void Wheel(QWidget& widget) {
    QWheelEvent wheel(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

TEST_F(ComboBox, TheWheelChangesTheSelectionOnlyOnceTheBoxHasFocus) {
    QWidget window;
    CQVRComboBox box(&window);
    box.addItems({"a", "b", "c"});
    window.show();
    Wheel(box);
    EXPECT_EQ(box.currentIndex(), 0);
    box.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(ProcessEventsUntil([&] { return box.hasFocus(); }));
    Wheel(box);
    EXPECT_EQ(box.currentIndex(), 1);
}

TEST_F(ComboBox, ASeparatorIsTwoPixelsHigh) {
    CQVRComboBox box;
    box.addItem("a");
    box.insertSeparator(1);
    QStyleOptionViewItem option;
    // With so large a font an ordinary row must be higher than two pixels, so the separator's
    // height cannot come from the text.
    option.font.setPointSize(40);
    const QModelIndex separator = box.model()->index(1, 0);
    EXPECT_EQ(box.view()->itemDelegate()->sizeHint(option, separator), QSize(0, 2));
    EXPECT_GT(box.view()->itemDelegate()->sizeHint(option, box.model()->index(0, 0)).height(), 2);
}

} // namespace
