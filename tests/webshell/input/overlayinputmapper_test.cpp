#include "mapperfixture.h"

namespace {

TEST_F(Mapper, PressesAreCutAfterTheFlipAndMovesRounded) {
    EXPECT_EQ(Map({Mouse(vr::VREvent_MouseButtonDown, 100.7f, 300.2f),
                   Mouse(vr::VREvent_MouseMove, 100.7f, 300.2f),
                   Mouse(vr::VREvent_MouseButtonUp, 100.7f, 300.2f),
                   Mouse(vr::VREvent_MouseMove, 3.0f, 0.0f)}),
              (Inputs{BrowserMouseClick_t{100, 298, k_unLeft, EBrowserMouseButton::Left, false, 1},
                      BrowserMouseMove_t{101, 299, k_unLeft},
                      BrowserMouseClick_t{100, 298, 0, EBrowserMouseButton::Left, true, 1},
                      BrowserMouseMove_t{3, 599, 0}}));
    EXPECT_EQ(m_focus, std::vector<bool>{true});
}

TEST_F(Mapper, AReleaseNearItsPressLandsOnThePress) {
    const struct {
        float flReleaseX, flReleaseY;
        int32_t nExpectedX, nExpectedY;
    } cases[] = {
        {150.0f, 300.0f, 100, 299},                             // 50 px off
        {100.0f, 250.0f, 100, 299}, {199.0f, 201.0f, 100, 299}, // 99 px off on both axes
        {200.0f, 300.0f, 200, 299},                             // 100 px off: where it happened
        {250.0f, 300.0f, 250, 299},                             // 150 px off
        {100.0f, 150.0f, 100, 449},
    };
    for (const auto& c : cases) {
        const Inputs inputs = Map({Mouse(vr::VREvent_MouseButtonDown, 100.0f, 300.0f),
                                   Mouse(vr::VREvent_MouseButtonUp, c.flReleaseX, c.flReleaseY)});
        ASSERT_EQ(inputs.size(), 2u);
        const auto& release = std::get<BrowserMouseClick_t>(inputs[1]);
        EXPECT_TRUE(release.bUp);
        EXPECT_EQ(release.x, c.nExpectedX) << c.flReleaseX << ", " << c.flReleaseY;
        EXPECT_EQ(release.y, c.nExpectedY) << c.flReleaseX << ", " << c.flReleaseY;
        m_now += 1s;
    }
}

TEST_F(Mapper, TheRightButtonAndReleasesWithoutAPressSendNothing) {
    EXPECT_EQ(Map({Mouse(vr::VREvent_MouseButtonUp, 10.0f, 10.0f),
                   Mouse(vr::VREvent_MouseButtonDown, 10.0f, 10.0f, vr::VRMouseButton_Right),
                   Mouse(vr::VREvent_MouseButtonUp, 10.0f, 10.0f, vr::VRMouseButton_Right)}),
              Inputs{});
    EXPECT_TRUE(m_focus.empty());
    // The middle button is a button of its own, and unknown buttons are the left one.
    EXPECT_EQ(Map({Mouse(vr::VREvent_MouseButtonDown, 10.0f, 589.0f, vr::VRMouseButton_Middle),
                   Mouse(vr::VREvent_MouseButtonDown, 10.0f, 589.0f,
                         static_cast<vr::EVRMouseButton>(8))}),
              (Inputs{BrowserMouseClick_t{10, 10, BrowserModifier_MiddleButton,
                                          EBrowserMouseButton::Middle, false, 1},
                      BrowserMouseClick_t{10, 10, BrowserModifier_MiddleButton | k_unLeft,
                                          EBrowserMouseButton::Left, false, 1}}));
}

/// The overlay's queue holds the system's events too: only the overlay's own input counts as
/// input, also where it sends the browser nothing, so that a view's timer stays awake through a
/// person's input and sleeps through the rest.
TEST_F(Mapper, OnlyTheOverlaysInputCountsAsInput) {
    const struct {
        vr::VREvent_t event;
        bool bInput;
    } cases[] = {
        {Mouse(vr::VREvent_MouseMove, 10.0f, 10.0f), true},
        {Mouse(vr::VREvent_MouseButtonUp, 10.0f, 10.0f, vr::VRMouseButton_Right), true},
        {Scroll(0.0f, 0.0f), true},
        {Keyboard(""), true},
        {vr::VREvent_t{.eType = vr::VREvent_FocusEnter}, true},
        {vr::VREvent_t{.eType = vr::VREvent_ButtonPress}, true},
        {vr::VREvent_t{.eType = vr::VREvent_OverlayHidden}, true},
        {vr::VREvent_t{.eType = vr::VREvent_TrackedDeviceUserInteractionEnded}, false},
        {vr::VREvent_t{.eType = vr::VREvent_OverlaySharedTextureChanged}, false},
        {vr::VREvent_t{.eType = vr::VREvent_ProcessConnected}, false},
    };
    for (const auto& c : cases) {
        Inputs inputs;
        EXPECT_EQ(m_mapper.Map(c.event, inputs), c.bInput) << c.event.eType;
        if (!c.bInput) {
            EXPECT_TRUE(inputs.empty()) << c.event.eType;
        }
    }
}

TEST_F(Mapper, OnlyTheDominantAxisScrolls) {
    Map({Mouse(vr::VREvent_MouseMove, 20.0f, 100.0f)});
    EXPECT_EQ(Map({Scroll(0.5f, 0.2f), Scroll(0.1f, -0.3f, 2.0f), Scroll(0.25f, 0.25f)}),
              (Inputs{BrowserMouseWheel_t{20, 499, 30, 0}, BrowserMouseWheel_t{20, 499, 0, -36},
                      BrowserMouseWheel_t{20, 499, 15, 0}}));
}

TEST_F(Mapper, LeavingTheOverlaySendsTheLastMoveAsALeaveAndHidingTakesTheFocus) {
    EXPECT_EQ(Map({Mouse(vr::VREvent_MouseMove, 7.0f, 10.0f),
                   vr::VREvent_t{.eType = vr::VREvent_FocusLeave},
                   vr::VREvent_t{.eType = vr::VREvent_OverlayHidden},
                   vr::VREvent_t{.eType = vr::VREvent_KeyboardClosed}}),
              (Inputs{BrowserMouseMove_t{7, 589, 0}, BrowserMouseMove_t{7, 589, 0, true}}));
    EXPECT_EQ(m_focus, (std::vector<bool>{false, false}));

    vr::VREvent_t grip{.eType = vr::VREvent_ButtonPress};
    grip.data.button.eButton = vr::k_EButton_Grip;
    vr::VREvent_t trigger{.eType = vr::VREvent_ButtonPress};
    trigger.data.button.eButton = vr::k_EButton_A;
    EXPECT_EQ(Map({grip, trigger}), Inputs{BrowserGoBack_t{}});
}

struct Key_t {
    int32_t nWindowsKeyCode;
    char16_t character;
    uint32_t unModifiers;
    uint32_t unKeySym;
};

/// The key down, character and key up of each key, as the mapper makes them.
std::vector<Key_t> Keys(const Inputs& inputs) {
    std::vector<Key_t> keys;
    EXPECT_EQ(inputs.size() % 3, 0u);
    for (size_t i = 0; i + 2 < inputs.size(); i += 3) {
        const auto& down = std::get<BrowserKeyEvent_t>(inputs[i]);
        const auto& character = std::get<BrowserKeyEvent_t>(inputs[i + 1]);
        const auto& up = std::get<BrowserKeyEvent_t>(inputs[i + 2]);
        EXPECT_EQ(down.eType, EBrowserKeyEventType::RawKeyDown);
        EXPECT_EQ(character.eType, EBrowserKeyEventType::Char);
        EXPECT_EQ(up.eType, EBrowserKeyEventType::KeyUp);
        BrowserKeyEvent_t expectedUp = down;
        expectedUp.eType = EBrowserKeyEventType::KeyUp;
        EXPECT_EQ(up, expectedUp);
        keys.push_back({down.nWindowsKeyCode, down.character, down.unModifiers, down.unKeySym});
    }
    return keys;
}

TEST_F(Mapper, TypedTextBecomesThreeKeyEventsPerCharacter) {
    const struct {
        const char* pchText;
        std::vector<Key_t> keys;
    } cases[] = {
        {"\x1b[A", {{0x26, 0, 0, 0xff52}}},
        {"\x1b[D\x1b[C", {{0x25, 0, 0, 0xff51}, {0x27, 0, 0, 0xff53}}},
        {"\x1b[", {{0, 0, 0, 0}, {0, '[', 0, '['}}}, // no unit after the introducer
        {"!", {{0x31, '!', BrowserModifier_Shift, '!'}}},
        {"a", {{0, 'a', 0, 'a'}}},
        {"\n", {{13, 13, 0, 0xff0d}}},
        {"\b", {{8, 8, 0, 0xff08}}},
        {"\xc3\xa9", {{0, 0xe9, 0, 0xe9}}},            // é
        {"\xe2\x82\xac", {{0x20ac, 0, 0, 0x10020ac}}}, // €
        {"abcdefghij",
         {{0, 'a', 0, 'a'},
          {0, 'b', 0, 'b'},
          {0, 'c', 0, 'c'},
          {0, 'd', 0, 'd'},
          {0, 'e', 0, 'e'},
          {0, 'f', 0, 'f'},
          {0, 'g', 0, 'g'},
          {0, 'h', 0, 'h'}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::vector<Key_t> keys = Keys(Map({Keyboard(c.pchText)}));
        ASSERT_EQ(keys.size(), c.keys.size()) << c.pchText;
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].nWindowsKeyCode, c.keys[i].nWindowsKeyCode) << c.pchText << " " << i;
            EXPECT_EQ(keys[i].character, c.keys[i].character) << c.pchText << " " << i;
            EXPECT_EQ(keys[i].unModifiers, c.keys[i].unModifiers) << c.pchText << " " << i;
            EXPECT_EQ(keys[i].unKeySym, c.keys[i].unKeySym) << c.pchText << " " << i;
        }
    }
    // The character event carries the character as its key code.
    const Inputs bang = Map({Keyboard("!")});
    EXPECT_EQ(std::get<BrowserKeyEvent_t>(bang[1]).nWindowsKeyCode, '!');
}

} // namespace
