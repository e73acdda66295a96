// The device buttons' frame sets them out in rows of seven, each centred in its column.

#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

TEST(ButtonContainer, EightButtonsMakeARowOfSevenAndOneOfOne) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int nArgc = 1;
    char rchName[] = "test";
    char* rgpchArgv[] = {rchName, nullptr};
    QApplication application(nArgc, rgpchArgv);

    CQLumetraStatusButtonContainer container;
    container.setContentsMargins(3, 4, 5, 6);
    container.setProperty("spacer_width", 10);
    // The eighth is narrower and taller: centred in the first column, and its row is taller.
    for (int i = 0; i < 8; ++i) {
        auto* pButton = new QWidget;
        pButton->resize(i == 7 ? 20 : 40, i == 7 ? 50 : 30);
        container.AddButton(pButton);
    }
    container.UpdateLayout();

    const QList<QWidget*>& buttons = container.GetButtons();
    EXPECT_EQ(buttons[0]->pos(), QPoint(3, 4));
    EXPECT_EQ(buttons[1]->pos(), QPoint(3 + 50, 4));
    EXPECT_EQ(buttons[6]->pos(), QPoint(3 + 300, 4));
    EXPECT_EQ(buttons[7]->pos(), QPoint(3 + 10, 4 + 30)) << "the eighth starts the second row";
    // Seven columns of 50; the top margin counts twice in the height.
    EXPECT_EQ(container.size(), QSize(3 + 350 + 5, 4 + 4 + 30 + 50 + 6));

    container.ClearButtons();
    EXPECT_TRUE(container.GetButtons().isEmpty());
    EXPECT_EQ(buttons[0]->parent(), nullptr);
    qDeleteAll(buttons);
}

} // namespace
