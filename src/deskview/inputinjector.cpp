/*
 * Turns prepared pointer and key events into X requests on one display connection: motion becomes
 * a pointer warp, while buttons, wheel notches and keys become XTEST events. A character that no
 * key types without a modifier is lent to a key whose map was empty when the injector was built.
 * RestoreSpareKeys takes the symbol back once its hold is over, and the destructor does so for
 * those still lent. The two position functions convert between root pixels and the 0 to 65535
 * range that pointer events carry.
 */
#include "deskview/inputinjector.h"

#include "deskview/xdisplay.h"

#include "vrcore/timer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t k_nNormalisedMax = 65535;
constexpr int32_t k_nWheelNotch = 120;

// X's pointer buttons as the core protocol numbers them.
constexpr unsigned int k_unButtonLeft = 1;
constexpr unsigned int k_unButtonMiddle = 2;
constexpr unsigned int k_unButtonRight = 3;
constexpr unsigned int k_unWheelUp = 4;
constexpr unsigned int k_unWheelDown = 5;

struct ButtonFlag_t {
    uint32_t unFlag;
    unsigned int unButton;
    Bool bPress;
};
// SendMouse walks this in order, and each press stands before its release, so an event with both
// flags of a button becomes a click.
constexpr ButtonFlag_t k_rButtonFlags[] = {
    {MouseInput_LeftDown, k_unButtonLeft, True},     {MouseInput_LeftUp, k_unButtonLeft, False},
    {MouseInput_RightDown, k_unButtonRight, True},   {MouseInput_RightUp, k_unButtonRight, False},
    {MouseInput_MiddleDown, k_unButtonMiddle, True}, {MouseInput_MiddleUp, k_unButtonMiddle, False},
};

KeySym KeySymOfNamedKey(EVirtualKey eKey) {
    switch (eKey) {
    case VirtualKey_Back:
        return XK_BackSpace;
    case VirtualKey_Return:
        return XK_Return;
    case VirtualKey_Left:
        return XK_Left;
    case VirtualKey_Up:
        return XK_Up;
    case VirtualKey_Right:
        return XK_Right;
    case VirtualKey_Down:
        return XK_Down;
    case VirtualKey_None:
        break;
    }
    return NoSymbol;
}

// Latin-1 characters have key symbols of their own number; every other one is Unicode's.
KeySym KeySymOfCodePoint(uint32_t unCodePoint) {
    if ((unCodePoint >= 0x20 && unCodePoint <= 0x7E) ||
        (unCodePoint >= 0xA0 && unCodePoint <= 0xFF))
        return unCodePoint;
    // U+00E9 stays 0xE9 by the branch above, while U+20AC becomes 0x10020AC here.
    return 0x1000000 | unCodePoint;
}

class CXTestInjector final : public CInputInjector {
public:
    explicit CXTestInjector(CXDisplay& display) : m_display(display) { FindSpareKeys(); }

    ~CXTestInjector() override {
        // A lost server took its keyboard map with it.
        if (m_display.IsLost())
            return;
        for (SpareKey_t& spare : m_spareKeys) {
            if (spare.keySym != NoSymbol)
                MapSpareKey(spare, NoSymbol);
        }
        // Waits until the server has handled the unmapping, so that the keys are empty again
        // before whatever the owner does with the connection next.
        XSync(m_display.Get(), False);
    }

    bool SendMouse(const MouseInput_t& input, const DesktopRect_t& virtualDesktop) override {
        Display* pDisplay = m_display.Get();
        // The move comes before the wheel and buttons, so that they act at the new position. A
        // desktop without a size has no pixel to warp to; the move is then skipped and the rest
        // still sent.
        if ((input.unFlags & MouseInput_Move) && virtualDesktop.Width() > 0 &&
            virtualDesktop.Height() > 0) {
            const DesktopPoint_t position =
                DenormalisePosition(input.nDx, input.nDy, virtualDesktop);
            XWarpPointer(pDisplay, None, m_display.GetRoot(), 0, 0, 0, 0, position.x, position.y);
        }
        bool bSent = true;
        if (input.unFlags & MouseInput_Wheel)
            bSent = SendWheel(input.nMouseData);
        for (const ButtonFlag_t& button : k_rButtonFlags) {
            // The last argument is a delay in milliseconds; CurrentTime is zero, so the event is
            // not held back.
            if ((input.unFlags & button.unFlag) &&
                !XTestFakeButtonEvent(pDisplay, button.unButton, button.bPress, CurrentTime))
                bSent = false;
        }
        XFlush(pDisplay);
        if (!bSent)
            m_sLastError = "the X server refused a test button event";
        return bSent;
    }

    bool SendKeys(std::span<const KeyInput_t> keys) override {
        Display* pDisplay = m_display.Get();
        bool bSent = true;
        for (const KeyInput_t& key : keys) {
            // Press and release of one character get the same key: the release finds the spare key
            // that the press mapped by its symbol.
            const KeyCode unKeyCode = KeyCodeFor(key);
            if (!unKeyCode) {
                m_sLastError = "no key is free to type the character";
                return false;
            }
            if (!XTestFakeKeyEvent(pDisplay, unKeyCode, key.bKeyUp ? False : True, CurrentTime))
                bSent = false;
        }
        XFlush(pDisplay);
        if (!bSent)
            m_sLastError = "the X server refused a test key event";
        return bSent;
    }

    void RestoreSpareKeys() override {
        const double flNow = GetSecondsSinceStart();
        bool bChanged = false;
        for (SpareKey_t& spare : m_spareKeys) {
            // The hold runs from the last use, as KeyCodeFor renews the time. A key mapped at 10 s
            // and used again at 13 s is given back after 18 s.
            if (spare.keySym != NoSymbol &&
                flNow - spare.flMappedSeconds > k_flSpareKeyHoldSeconds) {
                MapSpareKey(spare, NoSymbol);
                bChanged = true;
            }
        }
        if (bChanged)
            XFlush(m_display.Get());
    }

    const char* GetLastError() const override { return m_sLastError.c_str(); }

private:
    struct SpareKey_t {
        KeyCode unKeyCode = 0;
        KeySym keySym = NoSymbol; ///< What it types now.
        // When the key was last mapped, reused or emptied; zero until the first mapping, so that
        // KeyCodeFor prefers keys not yet used.
        double flMappedSeconds = 0;
    };

    // One notch per 120 of motion; what is left over waits for the next event.
    bool SendWheel(int32_t nMouseData) {
        // Two events of 80 give no notch, then one with 40 left over. Division truncates toward
        // zero, so -150 gives one notch down and leaves -30.
        m_nWheelRemainder += nMouseData;
        const int32_t nNotches = m_nWheelRemainder / k_nWheelNotch;
        m_nWheelRemainder -= nNotches * k_nWheelNotch;
        const unsigned int unButton = nNotches > 0 ? k_unWheelUp : k_unWheelDown;
        bool bSent = true;
        for (int32_t i = 0; i < std::abs(nNotches); ++i) {
            // X has no wheel motion here, just a press and release per notch. The compound
            // assignment does not short-circuit, so the release is sent even when the press was
            // refused.
            bSent &= XTestFakeButtonEvent(m_display.Get(), unButton, True, CurrentTime) != 0;
            bSent &= XTestFakeButtonEvent(m_display.Get(), unButton, False, CurrentTime) != 0;
        }
        return bSent;
    }

    void FindSpareKeys() {
        Display* pDisplay = m_display.Get();
        int nMin = 0;
        int nMax = 0;
        XDisplayKeycodes(pDisplay, &nMin, &nMax);
        int nPerKeyCode = 0;
        KeySym* pKeySyms = XGetKeyboardMapping(pDisplay, static_cast<KeyCode>(nMin),
                                               nMax - nMin + 1, &nPerKeyCode);
        // Without a map there are no spare keys, and characters that lack a key of their own fail
        // in KeyCodeFor.
        if (!pKeySyms)
            return;
        for (int nKeyCode = nMin; nKeyCode <= nMax; ++nKeyCode) {
            // The map is one flat array with a row per key code: with a lowest code of 8 and 7
            // symbols per key, code 10 starts at entry 14.
            const KeySym* pRow = pKeySyms + (nKeyCode - nMin) * nPerKeyCode;
            bool bEmpty = true;
            for (int k = 0; k < nPerKeyCode; ++k)
                bEmpty &= pRow[k] == NoSymbol;
            if (bEmpty)
                m_spareKeys.push_back({static_cast<KeyCode>(nKeyCode)});
        }
        XFree(pKeySyms);
    }

    void MapSpareKey(SpareKey_t& spare, KeySym keySym) {
        // The symbol fills both the plain and the shifted place, so a held Shift does not change
        // what the key types. NoSymbol in both empties the key.
        KeySym rKeySyms[2] = {keySym, keySym};
        XChangeKeyboardMapping(m_display.Get(), spare.unKeyCode, 2, rKeySyms, 1);
        spare.keySym = keySym;
        spare.flMappedSeconds = GetSecondsSinceStart();
    }

    // The key that types this without a modifier: its own where the keyboard has one, else a
    // spare key given the symbol for a while.
    KeyCode KeyCodeFor(const KeyInput_t& key) {
        Display* pDisplay = m_display.Get();
        const KeySym keySym = key.eVirtualKey != VirtualKey_None
                                  ? KeySymOfNamedKey(key.eVirtualKey)
                                  : KeySymOfCodePoint(key.unCodePoint);
        // The lookup also finds symbols that need a modifier, so the key's plain symbol is
        // compared too. On a US layout, 'A' is found on the 'a' key, fails this test and goes to a
        // spare key.
        if (const KeyCode unOwn = XKeysymToKeycode(pDisplay, keySym);
            unOwn && XkbKeycodeToKeysym(pDisplay, unOwn, 0, 0) == keySym)
            return unOwn;
        // A spare key that already types the symbol is reused. Otherwise the one untouched for
        // longest is taken, even if its hold is not over yet.
        SpareKey_t* pOldest = nullptr;
        for (SpareKey_t& spare : m_spareKeys) {
            if (spare.keySym == keySym) {
                spare.flMappedSeconds = GetSecondsSinceStart();
                return spare.unKeyCode;
            }
            if (!pOldest || spare.flMappedSeconds < pOldest->flMappedSeconds)
                pOldest = &spare;
        }
        if (!pOldest)
            return 0;
        MapSpareKey(*pOldest, keySym);
        // The server must have the new map before the press that uses it.
        XSync(pDisplay, False);
        return pOldest->unKeyCode;
    }

    // Not owned; it must outlive the injector, whose destructor still sends requests on it.
    CXDisplay& m_display;
    int32_t m_nWheelRemainder = 0;
    std::vector<SpareKey_t> m_spareKeys;
    std::string m_sLastError;
};

} // namespace

// The origin is subtracted first, so bounds that start at -1920 map that column to 0. A size of
// zero would divide by zero.
void NormalisePosition(const DesktopPoint_t& position, const DesktopRect_t& bounds, int32_t* pnDx,
                       int32_t* pnDy) {
    *pnDx = static_cast<int32_t>(static_cast<float>(position.x - bounds.left) /
                                 static_cast<float>(bounds.Width()) * 65535.0f);
    *pnDy = static_cast<int32_t>(static_cast<float>(position.y - bounds.top) /
                                 static_cast<float>(bounds.Height()) * 65535.0f);
}

// Normalising truncates, so the pixel is the smallest one whose normalised value is not below the
// one given: rounding up undoes the truncation for any desktop narrower than 65535 pixels.
DesktopPoint_t DenormalisePosition(int32_t nDx, int32_t nDy, const DesktopRect_t& bounds) {
    // On a desktop 1920 wide, pixel 100 normalises to 3413; 3413 * 1920 is 6552960, and rounding
    // its quotient by 65535 up gives 100 again. The product is 64-bit because 65535 times a size
    // above 32768 overflows 32 bits.
    const auto denormalise = [](int32_t nValue, int32_t nOrigin, int32_t nSize) {
        const int64_t nScaled = int64_t{nValue} * nSize;
        return nOrigin + static_cast<int32_t>((nScaled + k_nNormalisedMax - 1) / k_nNormalisedMax);
    };
    return {denormalise(nDx, bounds.left, bounds.Width()),
            denormalise(nDy, bounds.top, bounds.Height())};
}

std::unique_ptr<CInputInjector> CInputInjector::Create(CXDisplay& display) {
    return std::make_unique<CXTestInjector>(display);
}
