// The status app's icon styling as it runs: the styles come from the running system's settings and
// the library from beside the program, and the first icons that it meets are restyled by them.

#include "statuspanel/iconstyler/iconstyling.h"

#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"

#include <QFileInfo>
#include <QImage>

namespace {

using namespace support;

class IconStylingSystem : public StatusPanelSystem {
protected:
    IconStylingSystem() {
        SetSetting("lumetra", "customIconStyle", "emerald");
        SetSetting("lumetra", "customOffIconStyle", "no such style");
    }
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }
};

TEST_F(IconStylingSystem, TheSettingsStyleReadyIconsAndLeaveOffIconsPlain) {
    StartSystem();
    Application();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));

    const QString sIcon = QString::fromStdString(TempPath("device.png"));
    QImage plain(6, 6, QImage::Format_ARGB32);
    plain.fill(qRgb(180, 180, 180));
    ASSERT_TRUE(plain.save(sIcon));

    const QString sStyled = ApplyIconStyle(sIcon, 5004);
    ASSERT_NE(sStyled, sIcon) << "the ready icon is styled";
    EXPECT_TRUE(sStyled.contains(CIconStyling::GetStyleHashText("emerald")));
    EXPECT_NE(QImage(sStyled).pixel(3, 3), plain.pixel(3, 3));
    EXPECT_EQ(ApplyIconStyle(sIcon, 5001), sIcon) << "the off style is not one the library knows";
}

} // namespace
