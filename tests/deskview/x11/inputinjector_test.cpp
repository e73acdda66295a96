#include "deskview/inputinjector.h"

#include "deskview/keyboardtext.h"
#include "deskview/xdisplay.h"
#include "support/childlines.h"
#include "support/gpu/virtualdesktop.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace support;

constexpr DesktopRect_t k_desktop{0, 0, 1280, 720};

/// A client that covers a desktop of its own and prints the input that reaches it, and an
/// injector on a connection of its own, whose click in the middle gave the client the keyboard.
class InputInjector : public testing::Test {
protected:
    void SetUp() override {
        std::string sError;
        m_pDisplay = CXDisplay::Open(&sError);
        ASSERT_TRUE(m_pDisplay) << sError;
        m_pInjector = CInputInjector::Create(*m_pDisplay);
        ASSERT_TRUE(m_pInjector);
        m_client.emplace(StartProgram({BuildPath("testbin/quadrantclient"), "1280", "720"}));
        m_lines.emplace(*m_client);
        ASSERT_TRUE(m_lines->WaitFor("mapped"));
        MouseInput_t click;
        NormalisePosition({640, 360}, k_desktop, &click.nDx, &click.nDy);
        for (const uint32_t unButton : {MouseInput_LeftDown, MouseInput_LeftUp}) {
            click.unFlags =
                MouseInput_Move | unButton | MouseInput_VirtualDesk | MouseInput_Absolute;
            ASSERT_TRUE(m_pInjector->SendMouse(click, k_desktop));
        }
        ASSERT_TRUE(m_lines->WaitFor("release 1 640 360"));
    }

    void TearDown() override {
        if (HasFailure() && m_lines)
            std::printf("---- the client printed ----\n%s", m_lines->Dump().c_str());
    }

    /// As the system keyboard's event carries them: up to 8 bytes.
    void Type(std::string_view svBytes) {
        char rchInput[8] = {};
        std::copy_n(svBytes.begin(), std::min<size_t>(svBytes.size(), 8), rchInput);
        for (const std::vector<KeyInput_t>& character : TranslateKeyboardText(rchInput))
            EXPECT_TRUE(m_pInjector->SendKeys(character));
    }

    void Wheel(int32_t nMouseData) {
        MouseInput_t wheel;
        wheel.nMouseData = nMouseData;
        wheel.unFlags = MouseInput_Wheel | MouseInput_VirtualDesk | MouseInput_Absolute;
        NormalisePosition({640, 360}, k_desktop, &wheel.nDx, &wheel.nDy);
        EXPECT_TRUE(m_pInjector->SendMouse(wheel, k_desktop));
    }

    CPrivateFolders m_folders;
    CVirtualDesktop m_desktop{m_folders, 1280, 720};
    std::unique_ptr<CXDisplay> m_pDisplay;
    std::unique_ptr<CInputInjector> m_pInjector;
    std::optional<CChildProcess> m_client;
    std::optional<CChildLines> m_lines;
};

TEST_F(InputInjector, HalfNotchesOfTheWheelAddUpToOneClick) {
    // Half a notch twice is one notch up: nothing after the first half, one click after the
    // second. The typed marker after each shows that nothing else came between.
    for (const size_t unClicks : {0u, 1u}) {
        Wheel(60);
        Type("z");
        EXPECT_EQ(m_lines->CountUntil("press 4 640 360", "key 7a"), unClicks);
    }
    Wheel(-120);
    Type("z");
    EXPECT_EQ(m_lines->CountUntil("press 5 640 360", "key 7a"), 1u);
}

TEST_F(InputInjector, TypedTextReachesTheFocusedClientAsItsKeySymbols) {
    // A letter of Latin-1, one beyond the first plane, an arrow; a lone escape types nothing,
    // and an invalid byte ends the text. The marker after each shows that nothing came between.
    const struct {
        std::string_view svBytes;
        const char* pchExpected;
    } k_texts[] = {
        {"\xC3\xA9", "key e9"}, {"\xF0\x9F\x98\x80", "key 101f600"},
        {"\x1B[A", "key ff52"}, {"\x1B", nullptr},
        {"q\xFFr", "key 71"},   {"\n", "key ff0d"},
    };
    for (const auto& text : k_texts) {
        SCOPED_TRACE(text.pchExpected ? text.pchExpected : "nothing");
        Type(text.svBytes);
        Type("z");
        if (text.pchExpected) {
            EXPECT_TRUE(m_lines->WaitFor(text.pchExpected));
        }
        EXPECT_TRUE(m_lines->WaitFor("key 7a"));
        EXPECT_FALSE(m_lines->HasSinceMatch("key 72"));
    }
}

} // namespace
