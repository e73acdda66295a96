#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"
#include "support/gpu/virtualdesktop.h"
#include "support/logcapture.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using namespace support;

/// Holds the display's compositing-manager selection, as a compositing manager does.
class CCompositingManagerStandIn {
public:
    CCompositingManagerStandIn() : m_pConnection(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* pConnection = m_pConnection.get();
        const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
        const xcb_window_t window = xcb_generate_id(pConnection);
        xcb_create_window(pConnection, XCB_COPY_FROM_PARENT, window, pScreen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        constexpr std::string_view k_svSelection = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* pAtom = xcb_intern_atom_reply(
            pConnection,
            xcb_intern_atom(pConnection, 0, k_svSelection.size(), k_svSelection.data()), nullptr);
        xcb_set_selection_owner(pConnection, window, pAtom->atom, XCB_CURRENT_TIME);
        std::free(pAtom);
        // A round trip, after which the server has made it the owner.
        std::free(
            xcb_get_input_focus_reply(pConnection, xcb_get_input_focus(pConnection), nullptr));
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_pConnection;
};

class StatusWindowDesktop : public StatusPanelSystem {};

TEST_F(StatusWindowDesktop, OnlyACompositedDesktopKeepsTheWindowOnTop) {
    const CVirtualDesktop desktop(*this);
    SetVariable("QT_QPA_PLATFORM", "xcb");
    Application();
    CQLumetraStatusWindow window;
    window.show();
    ASSERT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));

    // The newest systems always composite.
    EXPECT_TRUE(IsDesktopCompositionEnabled());

    // The oldest asks the display, where nobody composites yet.
    SetVariable("LUMETRA_WINDOWS_VERSION", "10");
    EXPECT_FALSE(IsDesktopCompositionEnabled());
    const CLogCapture log;
    window.SetAlwaysOnTop(true);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(log.Contains("[System] Aero is disabled at this time"));

    const CCompositingManagerStandIn compositor;
    EXPECT_TRUE(IsDesktopCompositionEnabled());
    window.ReassertTopmost();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
}

} // namespace

namespace {

TEST_F(StatusWindowDesktop, TheFrameShowsItsMenuButtonAndState) {
    const CVirtualDesktop desktop(*this);
    SetVariable("QT_QPA_PLATFORM", "xcb");
    Application();
    CQLumetraStatusWindow window;
    window.setWindowTitle("Status frame");
    window.ShowDisplayState(1, "Ready");
    window.resize(360, 120);
    window.show();

    uintptr_t unWindow = 0;
    Picture_t picture;
    // Painted once the label's dark text stands on the light background.
    ASSERT_TRUE(WaitWithEvents([&] {
        unWindow = unWindow ? unWindow : desktop.FindWindow("Status frame");
        if (!unWindow)
            return false;
        picture = desktop.Grab(unWindow);
        // Before the first paint the window is black, which is dark enough too.
        const auto nDark = std::ranges::count_if(picture.pixels, [](const Rgba_t& pixel) {
            return pixel.r < 80 && pixel.g < 80 && pixel.b < 80;
        });
        const auto nLight = std::ranges::count_if(picture.pixels, [](const Rgba_t& pixel) {
            return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
        });
        return picture.unWidth == static_cast<uint32_t>(window.width()) && nDark > 50 &&
               nLight > static_cast<ptrdiff_t>(picture.pixels.size() / 2);
    }));
    EXPECT_TRUE(SavePicture(picture, "statuswindow_frame"));
    EXPECT_FALSE(picture.IsAll(picture.At(0, 0)));
}

} // namespace
