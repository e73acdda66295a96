// The device buttons' frame sets them out in rows of seven, each centred in its column.

#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ButtonContainer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int s_nArgc = 1;
        static char s_rchName[] = "test";
        static char* s_rgpchArgv[] = {s_rchName, nullptr};
        s_pApplication = std::make_unique<QApplication>(s_nArgc, s_rgpchArgv);
    }
    static void TearDownTestSuite() { s_pApplication.reset(); }

    /// A button whose picture gives its size, as a device's does.
    static QLabel* MakeButton(int nSide) {
        auto* pButton = new QLabel;
        SetPicture(*pButton, nSide);
        return pButton;
    }
    static void SetPicture(QLabel& button, int nSide) {
        QPixmap picture(nSide, nSide);
        picture.fill(Qt::white);
        button.setPixmap(picture);
    }
    static bool WaitWithEvents(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(5000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    static inline std::unique_ptr<QApplication> s_pApplication;
};

TEST_F(ButtonContainer, EightButtonsMakeARowOfSevenAndOneOfOne) {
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

TEST_F(ButtonContainer, AButtonShownHiddenOrResizedAfterTheLayoutIsSetOutAgain) {
    QWidget window;
    auto* pContainer = new CQLumetraStatusButtonContainer(&window);
    pContainer->setProperty("spacer_width", 10);
    QLabel* rgpButtons[] = {MakeButton(40), MakeButton(40), MakeButton(40)};
    for (QLabel* pButton : rgpButtons)
        pContainer->AddButton(pButton);
    // The third waits hidden, as a placeholder does for its device.
    rgpButtons[2]->setVisible(false);
    pContainer->UpdateLayout();
    window.show();
    ASSERT_EQ(pContainer->size(), QSize(100, 40)) << "each button takes its picture's size";
    int nChanges = 0;
    QObject::connect(pContainer, &CQLumetraStatusButtonContainer::SIG_LayoutChanged,
                     [&] { ++nChanges; });

    // Nobody lays the row out after these: the container does, once, on the next turn.
    rgpButtons[2]->setVisible(true);
    SetPicture(*rgpButtons[0], 60);
    EXPECT_TRUE(WaitWithEvents([&] { return pContainer->size() == QSize(170, 60); }))
        << pContainer->width() << "x" << pContainer->height();
    EXPECT_EQ(rgpButtons[0]->size(), QSize(60, 60));
    EXPECT_EQ(rgpButtons[1]->pos(), QPoint(70, 0));
    EXPECT_EQ(rgpButtons[2]->pos(), QPoint(120, 0));
    EXPECT_EQ(nChanges, 1);

    rgpButtons[1]->setVisible(false);
    EXPECT_TRUE(WaitWithEvents([&] { return rgpButtons[2]->pos() == QPoint(70, 0); }))
        << "the row keeps the hidden button's column";
    EXPECT_EQ(pContainer->width(), 120);
}

} // namespace
