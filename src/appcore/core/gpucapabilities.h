#pragma once

#include "tandril/internal/appcoreinternal.h"

#include <optional>

/// What is known of the headset and of the graphics card that drives it.
struct GpuFacts_t {
    int32_t nEdidVendorId = 0;
    int32_t nEdidProductId = 0;
    std::string sAdapterDescription;
    /// The vendor whose direct-mode library lists the headset.
    vr::EGpuVendor eDirectModeVendor = vr::GpuVendor_Unknown;
    /// The card on which the speed of the GPU was last measured.
    std::string sMeasuredVendor;

    std::optional<uint32_t> unNvidiaDriverVersion; ///< In hundredths.
    bool bNvidiaMotionSmoothing = false;
    std::string sAmdDriverVersion;
    bool bLiquidVRVersionSufficient = false;
};

/// Whether the graphics driver is new enough for the headset and for optional features.
vr::GpuCapabilities_t JudgeGpuCapabilities(const GpuFacts_t& facts);
