/// The laser mouse's actions, as the compositor's action manifest names them.
#pragma once

#include "scenemixer/systemlayer/lasermouse.h"
#include "tandril/input.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

#include <utility>

/// Settings that are absent read as false or 0.
inline bool ReadLaserBoolSetting(const char* pchSection, const char* pchKey) {
    // A missing settings interface also reads as false, so overlay filtering and magnetism stay
    // off without it.
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    return pSettings && pSettings->GetBool(pchSection, pchKey);
}
inline float ReadLaserFloatSetting(const char* pchSection, const char* pchKey) {
    // Callers must cope with 0. In FilterUV a cutoff of 0 switches smoothing off; in
    // ApplyMagnetism a lock distance of 0 gives no radius, so a lock ends on the next update.
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    return pSettings ? pSettings->GetFloat(pchSection, pchKey) : 0;
}

// Holds the handles that Init looks up once, so that the reads made for each frame need no path
// lookups. The read helpers are static and take the handle as an argument, which lets one function
// serve all actions of a kind.
struct CLaserMouse::Actions_t {
    // 0 means that there is no such action; the read helpers below and GetPointerPose test for it
    // before they call the input system.
    vr::VRActionHandle_t ulLeftClick = 0, ulRightClick = 0, ulMiddleClick = 0, ulPointer = 0,
                         ulLockMousePosition = 0, ulHome = 0, ulBack = 0, ulMoveRight = 0,
                         ulMoveLeft = 0, ulMoveUp = 0, ulMoveDown = 0, ulEnter = 0,
                         ulTrackpadTouch = 0, ulTrackpadValue = 0, ulSwitchLaserHand = 0,
                         ulSwitchGamepadFocus = 0, ulHaptic = 0, ulScrollDiscrete = 0,
                         ulScrollSmooth = 0, ulActivateQuickMouse = 0;
    // Scrolling, switching hands and the quick mouse have sets of their own, so each can be active
    // independently of the main laser mouse set.
    vr::VRActionSetHandle_t ulLaserMouseSet = 0, ulSecondarySet = 0, ulScrollDiscreteSet = 0,
                            ulScrollSmoothSet = 0, ulQuickMouseSet = 0;
    // Input sources: passing one as ulDevice to a read limits it to that hand or the head.
    vr::VRInputValueHandle_t ulHead = 0, ulRightHand = 0, ulLeftHand = 0;

    // Must run before the actions are of any use. If the input interface is not available, the
    // handles stay 0 and the reads below report failure.
    void Init() {
        vr::IVRInput* pInput = vr_internal::VRInput();
        if (!pInput)
            return;
        // Each row ties a member to its path, so a new action needs both a member and a row here.
        // The paths must match the action manifest exactly, including the set they are in: Haptic
        // is an output, and the two scroll actions share a name but not a set.
        const std::pair<vr::VRActionHandle_t*, const char*> actions[] = {
            {&ulPointer, "/actions/lasermouse/in/Pointer"},
            {&ulLeftClick, "/actions/lasermouse/in/LeftClick"},
            {&ulRightClick, "/actions/lasermouse/in/RightClick"},
            {&ulMiddleClick, "/actions/lasermouse/in/MiddleClick"},
            {&ulLockMousePosition, "/actions/lasermouse/in/LockMousePosition"},
            {&ulHome, "/actions/lasermouse/in/Home"},
            {&ulBack, "/actions/lasermouse/in/Back"},
            {&ulMoveRight, "/actions/lasermouse/in/MoveRight"},
            {&ulMoveLeft, "/actions/lasermouse/in/MoveLeft"},
            {&ulMoveUp, "/actions/lasermouse/in/MoveUp"},
            {&ulMoveDown, "/actions/lasermouse/in/MoveDown"},
            {&ulEnter, "/actions/lasermouse/in/Enter"},
            {&ulTrackpadTouch, "/actions/lasermouse/in/TrackpadTouch"},
            {&ulTrackpadValue, "/actions/lasermouse/in/TrackpadValue"},
            {&ulSwitchGamepadFocus, "/actions/lasermouse/in/SwitchGamepadFocus"},
            {&ulHaptic, "/actions/lasermouse/out/Haptic"},
            {&ulScrollDiscrete, "/actions/scroll_discrete/in/Scroll"},
            {&ulScrollSmooth, "/actions/scroll_smooth/in/Scroll"},
            {&ulSwitchLaserHand, "/actions/lasermouse_secondary/in/SwitchLaserHand"},
            {&ulActivateQuickMouse, "/actions/quickmouse/in/ActivateQuickMouse"}};
        for (const auto& [pulHandle, pchPath] : actions)
            pInput->GetActionHandle(pchPath, pulHandle);
        const std::pair<vr::VRActionSetHandle_t*, const char*> sets[] = {
            {&ulLaserMouseSet, "/actions/lasermouse"},
            {&ulSecondarySet, "/actions/lasermouse_secondary"},
            {&ulScrollDiscreteSet, "/actions/scroll_discrete"},
            {&ulScrollSmoothSet, "/actions/scroll_smooth"},
            {&ulQuickMouseSet, "/actions/quickmouse"}};
        for (const auto& [pulHandle, pchPath] : sets)
            pInput->GetActionSetHandle(pchPath, pulHandle);
        // These are standard input source paths rather than actions, so they do not depend on the
        // manifest.
        const std::pair<vr::VRInputValueHandle_t*, const char*> sources[] = {
            {&ulHead, "/user/head"},
            {&ulRightHand, "/user/hand/right"},
            {&ulLeftHand, "/user/hand/left"}};
        for (const auto& [pulHandle, pchPath] : sources)
            pInput->GetInputSourceHandle(pchPath, pulHandle);
    }

    /// False when there is no such action or the read fails.
    static bool ReadDigital(vr::VRActionHandle_t ulAction, vr::VRInputValueHandle_t ulDevice,
                            vr::DigitalActionData_t& data) {
        // The tests run from left to right, so a zero handle or a missing interface ends the read
        // before any call. data should be used only when the result is true; ApplyMagnetism, for
        // instance, returns the position unchanged on false.
        vr::IVRInput* pInput = vr_internal::VRInput();
        return ulAction != 0 && pInput &&
               pInput->GetDigitalActionData(ulAction, &data, sizeof(data), ulDevice) ==
                   vr::VRInputError_None;
    }
    static bool ReadAnalog(vr::VRActionHandle_t ulAction, vr::VRInputValueHandle_t ulDevice,
                           vr::AnalogActionData_t& data) {
        // Follows the same rules as ReadDigital, for actions that report axis values such as
        // scrolling or a trackpad position.
        vr::IVRInput* pInput = vr_internal::VRInput();
        return ulAction != 0 && pInput &&
               pInput->GetAnalogActionData(ulAction, &data, sizeof(data), ulDevice) ==
                   vr::VRInputError_None;
    }
    /// The tracked device of the action's active origin, if it has one.
    static std::optional<vr::OriginTrackedDeviceInfo_t>
    GetOriginInfo(vr::VRInputValueHandle_t ulOrigin) {
        // An action without an active origin has the handle 0 and gives no result, as does a
        // failed lookup. The device index in a result is not checked here; GetPointerPose tests
        // its range before using it as an array index.
        vr::OriginTrackedDeviceInfo_t info{};
        vr::IVRInput* pInput = vr_internal::VRInput();
        if (ulOrigin == 0 || !pInput ||
            pInput->GetOriginTrackedDeviceInfo(ulOrigin, &info, sizeof(info)) !=
                vr::VRInputError_None)
            return std::nullopt;
        return info;
    }
};
