#include "webshell/input/overlayinputmapper.h"

#include "webshell/input/keycodes.h"
#include "webshell/input/keytemplates.h"

#include "vrcore/assert.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t k_unButtonModifiers[] = {
    BrowserModifier_LeftButton, BrowserModifier_MiddleButton, BrowserModifier_RightButton};

EBrowserMouseButton ToBrowserButton(vr::EVRMouseButton eButton) {
    switch (eButton) {
    case vr::VRMouseButton_Middle:
        return EBrowserMouseButton::Middle;
    case vr::VRMouseButton_Right:
        return EBrowserMouseButton::Right;
    default:
        return EBrowserMouseButton::Left;
    }
}

/// The X11 key symbol of a Unicode character: Latin-1 is its own, the rest is marked as Unicode.
uint32_t CharacterToKeySym(char32_t character) {
    if ((character >= 0x20 && character < 0x7f) || (character >= 0xa0 && character <= 0xff))
        return character;
    return 0x01000000 | character;
}

bool IsPrintable(char32_t character) {
    return character >= 0x20 && character != 0x7f;
}

std::u16string Utf8ToUtf16(std::string_view svText) {
    std::u16string result;
    for (size_t i = 0; i < svText.size();) {
        const auto ucLead = static_cast<unsigned char>(svText[i]);
        const size_t unLength = ucLead < 0x80       ? 1
                                : ucLead >> 5 == 6  ? 2
                                : ucLead >> 4 == 14 ? 3
                                : ucLead >> 3 == 30 ? 4
                                                    : 0;
        char32_t character = unLength == 1 ? ucLead : ucLead & (0x7f >> unLength);
        bool bValid = unLength != 0 && i + unLength <= svText.size();
        for (size_t k = 1; bValid && k < unLength; ++k) {
            const auto ucNext = static_cast<unsigned char>(svText[i + k]);
            bValid = (ucNext & 0xc0) == 0x80;
            character = character << 6 | (ucNext & 0x3f);
        }
        if (!bValid) {
            // A character cut off at the eighth byte, or a stray byte.
            result.push_back(0xfffd);
            ++i;
            continue;
        }
        if (character >= 0x10000) {
            character -= 0x10000;
            result.push_back(static_cast<char16_t>(0xd800 + (character >> 10)));
            result.push_back(static_cast<char16_t>(0xdc00 + (character & 0x3ff)));
        } else {
            result.push_back(static_cast<char16_t>(character));
        }
        i += unLength;
    }
    return result;
}

/// Each a copy of the template with its type; only the character names its key by the character.
void AppendKeyPresses(const BrowserKeyEvent_t& key, char16_t unit,
                      std::vector<BrowserInput_t>& output) {
    BrowserKeyEvent_t down = key;
    down.eType = EBrowserKeyEventType::RawKeyDown;
    output.push_back(down);
    BrowserKeyEvent_t character = key;
    character.eType = EBrowserKeyEventType::Char;
    if (unit < 256)
        character.nWindowsKeyCode = key.character;
    output.push_back(character);
    BrowserKeyEvent_t up = key;
    up.eType = EBrowserKeyEventType::KeyUp;
    output.push_back(up);
}

} // namespace

COverlayInputMapper::COverlayInputMapper(int32_t nBrowserHeight, Callbacks_t callbacks)
    : m_nBrowserHeight(nBrowserHeight), m_callbacks(std::move(callbacks)) {
    if (!m_callbacks.now)
        m_callbacks.now = [] { return Clock_t::now(); };
    ResetMouseTracking();
}

bool COverlayInputMapper::Map(const vr::VREvent_t& event, std::vector<BrowserInput_t>& output) {
    switch (event.eType) {
    case vr::VREvent_ButtonPress:
        if (event.data.button.eButton == vr::k_EButton_Grip)
            output.push_back(BrowserGoBack_t{});
        break;
    case vr::VREvent_MouseMove:
        MapMouseMove(event.data.mouse, output);
        break;
    case vr::VREvent_MouseButtonDown:
    case vr::VREvent_MouseButtonUp:
        MapMouseButton(event.data.mouse, event.eType == vr::VREvent_MouseButtonDown, output);
        break;
    case vr::VREvent_FocusEnter:
        ResetMouseTracking();
        break;
    case vr::VREvent_FocusLeave: {
        ResetMouseTracking();
        BrowserMouseMove_t leave = m_lastMouse;
        leave.bLeave = true;
        output.push_back(leave);
        break;
    }
    case vr::VREvent_ScrollDiscrete:
    case vr::VREvent_ScrollSmooth:
        MapScroll(event.data.scroll, output);
        break;
    case vr::VREvent_OverlayHidden:
    case vr::VREvent_KeyboardClosed:
        if (m_callbacks.setFocus)
            m_callbacks.setFocus(false);
        break;
    case vr::VREvent_KeyboardCharInput:
        MapKeyboardText(event.data.keyboard.rchInput, output);
        break;
    default:
        return false;
    }
    return true;
}

void COverlayInputMapper::ResetMouseTracking() {
    m_tracking.fill({});
}

void COverlayInputMapper::MapMouseMove(const vr::MouseEventData_t& mouse,
                                       std::vector<BrowserInput_t>& output) {
    m_lastMouse = {.x = static_cast<int32_t>(std::lround(mouse.x)),
                   .y = static_cast<int32_t>(std::lround(m_nBrowserHeight - mouse.y - 1.0f)),
                   .unModifiers = m_unModifiers};
    output.push_back(m_lastMouse);
}

void COverlayInputMapper::MapMouseButton(const vr::MouseEventData_t& mouse, bool bDown,
                                         std::vector<BrowserInput_t>& output) {
    const EBrowserMouseButton eButton = ToBrowserButton(mouse.eButton);
    ButtonTracking_t& tracking = m_tracking[static_cast<size_t>(eButton)];
    if (eButton == EBrowserMouseButton::Right || (!bDown && !tracking.bDown))
        return;

    const uint32_t unBit = k_unButtonModifiers[static_cast<size_t>(eButton)];
    m_unModifiers = bDown ? m_unModifiers | unBit : m_unModifiers & ~unBit;

    // Cut towards zero after the flip, unlike moves, which are rounded.
    int32_t x = static_cast<int32_t>(mouse.x);
    int32_t y = static_cast<int32_t>(m_nBrowserHeight - mouse.y - 1.0f);
    if (bDown) {
        tracking.nDownX = x;
        tracking.nDownY = y;
    } else if (std::abs(x - tracking.nDownX) < k_nClickStabilisation &&
               std::abs(y - tracking.nDownY) < k_nClickStabilisation) {
        VR_ASSERT(tracking.nDownX >= 0 && tracking.nDownY >= 0);
        x = tracking.nDownX;
        y = tracking.nDownY;
    }

    if (bDown) {
        const Clock_t::time_point now = m_callbacks.now();
        const bool bDouble = tracking.bPressed && now - tracking.lastPress <= k_doubleClickWindow;
        tracking.nClickCount = bDouble ? tracking.nClickCount + 1 : 1;
        tracking.lastPress = now;
        tracking.bPressed = true;
        if (m_callbacks.setFocus)
            m_callbacks.setFocus(true);
    }

    output.push_back(BrowserMouseClick_t{.x = x,
                                         .y = y,
                                         .unModifiers = m_unModifiers,
                                         .eButton = eButton,
                                         .bUp = !bDown,
                                         .nClickCount = tracking.nClickCount});
    tracking.bDown = bDown;
}

void COverlayInputMapper::MapScroll(const vr::ScrollEventData_t& scroll,
                                    std::vector<BrowserInput_t>& output) {
    m_unModifiers &= ~(BrowserModifier_Shift | BrowserModifier_Control | BrowserModifier_Alt);
    const float flScale = static_cast<float>(m_nBrowserHeight) * scroll.flViewportScale * 0.1f;
    float flX = scroll.flDeltaX * flScale;
    float flY = scroll.flDeltaY * flScale;
    if (std::fabs(flX) < std::fabs(flY))
        flX = 0.0f;
    else
        flY = 0.0f;
    output.push_back(BrowserMouseWheel_t{.x = m_lastMouse.x,
                                         .y = m_lastMouse.y,
                                         .nDeltaX = static_cast<int32_t>(flX),
                                         .nDeltaY = static_cast<int32_t>(flY)});
}

void COverlayInputMapper::MapKeyboardText(const char (&rchText)[8],
                                          std::vector<BrowserInput_t>& output) {
    const std::u16string sUnits = Utf8ToUtf16({rchText, strnlen(rchText, sizeof(rchText))});
    const KeyTemplates_t& templates = GetKeyTemplates();
    for (size_t i = 0; i < sUnits.size(); ++i) {
        bool bEscaped = false;
        if (sUnits[i] == 27 && i + 2 < sUnits.size() && sUnits[i + 1] == u'[') {
            i += 2;
            bEscaped = true;
        }
        const char16_t unit = sUnits[i];
        BrowserKeyEvent_t key;
        char32_t character = unit;
        if (unit < 256) {
            key = (bEscaped ? templates.escaped : templates.plain)[unit];
        } else {
            key.nWindowsKeyCode = key.nNativeKeyCode = unit;
            // A pair of surrogates is one character to X11.
            if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < sUnits.size() &&
                sUnits[i + 1] >= 0xdc00 && sUnits[i + 1] < 0xe000)
                character = 0x10000 + ((unit - 0xd800) << 10) + (sUnits[i + 1] - 0xdc00);
            else if (unit >= 0xd800 && unit < 0xe000)
                character = 0;
        }
        if (unit >= 256)
            key.unKeySym = character ? CharacterToKeySym(character) : 0;
        else if (IsPrintable(key.character))
            key.unKeySym = CharacterToKeySym(key.character);
        else
            key.unKeySym = KeyCodeToKeySym(VirtualKeyToKeyCode(key.nWindowsKeyCode));
        AppendKeyPresses(key, unit, output);
    }
}
