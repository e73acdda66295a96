#pragma once

#include "tandril/geometry.h"

#include <json/value.h>

inline constexpr char k_pchCompositorMailbox[] = "scenemixer_mailbox";
inline constexpr char k_pchSystemLayerMailbox[] = "scenemixer_systemlayer";
inline constexpr char k_pchDashboardMailbox[] = "systemui_dashboard_private";

/// Which of the system layer's colours a fade changes; the index into its block's colorLayers.
enum EFadeType : uint32_t {
    FadeType_Foreground = 0, ///< Over everything.
    FadeType_Scene = 1,      ///< Over the scene, and under what the system draws.
    FadeType_Background = 2, ///< What shows where there is no scene.
};

// Messages for the system layer's mailbox, in the name of this process.

/// The grid coming in is the scene going out.
Json::Value BuildFadeGridMessage(float flSeconds, bool bFadeIn);

/// The colour is linear and not premultiplied.
Json::Value BuildFadeToColorMessage(float flSeconds, const vr::HmdColor_t& color, EFadeType eType);
