#pragma once

#include "appcore/overlay/overlayblock.h"

namespace vr {
class IVRSystem;
}

struct KeyboardRequest_t {
    EKeyboardMode eMode;
    vr::VROverlayHandle_t ulTarget;
    vr::EKeyboardInputMode eInputMode;
    vr::EKeyboardLineMode eLineMode;
    uint32_t unFlags;
    const char* pchExistingText; ///< May be null.
    uint64_t ulUserValue;
};

/// Both ends of the system keyboard: who asks for text, and the user interface that draws the keys.
/// All of its state is in the block.
class CSystemKeyboard {
public:
    CSystemKeyboard(COverlayBlock block, vr::IVRSystem& system)
        : m_block(block), m_system(system) {}

    vr::EVROverlayError Show(const KeyboardRequest_t& request);
    vr::EVROverlayError Hide();
    std::string GetText() const;
    void PlaceAbsolute(vr::ETrackingUniverseOrigin eOrigin, const vr::HmdMatrix34_t& transform);
    void PlaceBesideTarget();

    // For the user interface.
    vr::EVROverlayError SetOverlay(uint32_t unIndex, vr::VROverlayHandle_t ulOverlay);
    void SetText(std::string_view svText);
    void SendDone();

private:
    vr::HmdMatrix34_t GetPlaceBeforeHeadset() const;

    const COverlayBlock m_block;
    vr::IVRSystem& m_system;
};
