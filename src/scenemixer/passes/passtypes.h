#pragma once

#include "os/nativewindow.h"

#include <cstdint>

/// The part of each eye's panel whose mura the driver has no use for, in pixels: the correction
/// fades from the outer rectangle to nothing at the inner one. Columns count from the nearer side.
struct MuraFeather_t {
    int32_t nInnerLeft = 0;
    int32_t nInnerRight = 0;
    int32_t nInnerTop = 0;
    int32_t nInnerBottom = 0;
    int32_t nOuterLeft = 0;
    int32_t nOuterRight = 0;
    int32_t nOuterTop = 0;
    int32_t nOuterBottom = 0;
    bool bEnabled = false;
};

/// Which layers a driver that composes by itself is given, lowest first.
enum class EDriverDirectLayerMode : uint32_t {
    Scene = 1,
    SystemLayer = 2,
    SceneAndSystemLayer = 3,
};

/// The values of the setting "mirrorView".
enum class EMirrorMode : int32_t { Center = 0, BothEyes = 1, LeftEye = 2, RightEye = 3 };

/// A window to show the mirror in. It must outlive the swap chain that is made for it.
struct MirrorWindow_t {
    os::NativeWindow_t native;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
};
