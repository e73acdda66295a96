/*
 * Drives the kit's message box from inside its own event loop. Showing the box holds up the test
 * until it is answered, so the answer is left with a timer first and runs once the box is visible.
 * The tests then compare the returned result, or values that the answer copied out of the box.
 */
#include "kitapplication.h"

#include "statuspanel/kit/messageboxlabel.h"
#include "statuspanel/kit/vrmessagebox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

using support::KitApplication;

using MessageBoxTest = KitApplication;

// The answer must be armed before Show is called, since Show comes back only after the box has
// been closed. An answer that leaves the box open would keep the test waiting.
int ShowAndAnswer(std::function<void(CQVRMessageBox&)> answer, const QString& sFirst = "First",
                  const QString& sSecond = "Second", const QString& sMessage = "Text") {
    KitApplication::WhenShown<CQVRMessageBox>(std::move(answer));
    return CQVRMessageBox::Show(nullptr, "Title", "icons:messagebox_information.png", sMessage,
                                sFirst, true, sSecond);
}

void Press(QWidget& widget, int nKey) {
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

TEST_F(MessageBoxTest, EachAnswerHasItsResult) {
    struct Case_t {
        const char* pchWhat;
        std::function<void(CQVRMessageBox&)> answer;
        int nExpected;
    };
    // The buttons are found by object name, not by their text, so the texts can change freely. The
    // name is captured as a pointer, which is fine for the literals used here.
    const auto click = [](const char* pchButton) {
        return [pchButton](CQVRMessageBox& box) {
            box.findChild<QPushButton*>(QString::fromLatin1(pchButton))->click();
        };
    };
    const Case_t k_cases[] = {
        {"first button", click("Button0"), CQVRMessageBox::k_nFirstButton},
        {"second button", click("Button1"), CQVRMessageBox::k_nSecondButton},
        {"Escape", [](CQVRMessageBox& box) { Press(box, Qt::Key_Escape); },
         CQVRMessageBox::k_nRejected},
        {"Enter", [](CQVRMessageBox& box) { Press(box, Qt::Key_Return); },
         CQVRMessageBox::k_nSecondButton},
    };
    for (const Case_t& test : k_cases)
        EXPECT_EQ(ShowAndAnswer(test.answer), test.nExpected) << test.pchWhat;
}

TEST_F(MessageBoxTest, IsSizedAndStyledAsTheKitSays) {
    int nWidth = 0;
    int nHeight = 0;
    QString sMessage;
    // Starts at -1, so the 0 expected below also proves that the answer ran and counted.
    int nVisibleButtons = -1;
    ShowAndAnswer(
        [&](CQVRMessageBox& box) {
            nWidth = box.width();
            nHeight = box.height();
            sMessage = box.findChild<CQMessageBoxLabel*>("Message")->text();
            nVisibleButtons = 0;
            for (const QPushButton* pButton : box.findChildren<QPushButton*>())
                nVisibleButtons += pButton->isVisibleTo(&box) ? 1 : 0;
            // With both button texts empty there is nothing to click, so the answer has to close
            // the box itself.
            box.reject();
        },
        {}, {}, QStringLiteral("<a style=\"color: rgb(%r,%g,%b)\" href=\"x\">%r</a>"));
    // The placeholders stand for the link colour's parts: 6f is 111, b3 is 179 and ff is 255. The
    // second %r lies outside the style attribute and is replaced too, which is why the link's text
    // becomes 111.
    EXPECT_EQ(nWidth, 400);
    EXPECT_GE(nHeight, 200);
    // The style sheet's link colour is #6fb3ff.
    EXPECT_EQ(sMessage, QStringLiteral("<a style=\"color: rgb(111,179,255)\" href=\"x\">111</a>"));
    EXPECT_EQ(nVisibleButtons, 0) << "without texts only Escape closes the box";
}

} // namespace
