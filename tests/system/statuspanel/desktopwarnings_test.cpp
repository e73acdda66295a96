// The status window's dismissable warning across real processes: the running status app is told
// of a warning by a link, as a second start sends it; its frame is found on the desktop by its
// colours, kept as a picture in build/screenshots and answered with the mouse; what follows is
// read from the system's settings file and the app's log.
#include "desktopstatuspanel.h"

#include "support/waitfor.h"
#include "vrcore/json.h"

namespace {

using namespace support;

using StatusPanelWarnings = StatusPanelOnADesktop;

/// The Dismiss button's colour in the style sheets.
constexpr Rgba_t k_dismissButton{0x8a, 0x6b, 0xd1, 255};
constexpr const char* k_pchTooFarApart = "DismissableWarning_BasestationsTooFarApart";

bool IsStoredAsDismissed(const CPrivateFolders& folders) {
    Json::Value settings;
    Json_ReadFile(folders.ConfigPath("lumetra.vrsettings"), settings);
    return settings["DismissedWarnings"][k_pchTooFarApart].asBool();
}

TEST_F(StatusPanelWarnings, DismissKeepsTheWarningAwayForGood) {
    StartStatusPanel();
    const std::string sLink = "statuspanel://adddismissablewarning/basestationstoofarapart";
    ASSERT_TRUE(SendLink(sLink));

    Picture_t desktop;
    std::optional<std::pair<int16_t, int16_t>> dismiss;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        dismiss = CentreOf(desktop, k_dismissButton);
        return dismiss.has_value();
    })) << "no warning with a Dismiss button showed";
    SavePicture(desktop, "status_dismissable_warning");
    EXPECT_FALSE(IsStoredAsDismissed(m_folders));

    m_desktop->MovePointer(dismiss->first, dismiss->second);
    m_desktop->ClickAtPointer(1);
    EXPECT_TRUE(WaitFor([&] { return IsStoredAsDismissed(m_folders); }))
        << "the dismissal was not stored";
    EXPECT_TRUE(WaitFor([&] { return !CentreOf(m_desktop->Grab(), k_dismissButton); }))
        << "the warning stayed";
    SavePicture(m_desktop->Grab(), "status_dismissable_warning_dismissed");

    // Raised again, it stays away, and says so once.
    ASSERT_TRUE(SendLink(sLink));
    ASSERT_TRUE(WaitForLog("[Dismissable Warning] The base stations are too far apart not shown: "
                           "the warning is dismissed."));
    EXPECT_FALSE(CentreOf(m_desktop->Grab(), k_dismissButton));
    EXPECT_EQ(CountInLog("not shown: the warning is dismissed."), 1u);
}

} // namespace
