#pragma once

#include "tandril/events.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// The overlay events that the compositor sends a web overlay.

inline vr::VREvent_t Mouse(vr::EVREventType eType, float x, float y,
                           vr::EVRMouseButton eButton = vr::VRMouseButton_Left) {
    vr::VREvent_t event{.eType = eType};
    event.data.mouse = {x, y, eButton, 0};
    return event;
}

inline vr::VREvent_t Scroll(float flX, float flY, float flViewportScale = 1.0f) {
    vr::VREvent_t event{.eType = vr::VREvent_ScrollSmooth};
    event.data.scroll = {flX, flY, 0, flViewportScale, 0};
    return event;
}

inline vr::VREvent_t Keyboard(std::string_view svText) {
    vr::VREvent_t event{.eType = vr::VREvent_KeyboardCharInput};
    std::memcpy(event.data.keyboard.rchInput, svText.data(),
                std::min(svText.size(), sizeof(event.data.keyboard.rchInput)));
    return event;
}
