#pragma once

// How the compositor's textures and layers are said to the maker's compositor.

#include "outside/libovr.h"

#include "tandril/driverdirect.h"

#include <optional>

/// The maker's swap chain for one of the compositor's texture sets: 2D, one mip, the set's size
/// and samples. Nothing for a set that the maker's chains cannot hold: an array, or no samples.
std::optional<OvrTextureSwapChainDesc_t> ToOvrSwapChainDesc(const vr::SwapTextureSetDesc_t& desc);

/// The field of view that a projection was made for, whatever its near and far planes. The
/// fallback for a matrix that cannot be inverted.
OvrFovPort_t ProjectionToFovPort(const vr::HmdMatrix44_t& matProjection,
                                 const OvrFovPort_t& fallback);

/// A head pose composed with an eye's offset from the head.
OvrPosef_t ComposeEyePose(const vr::HmdMatrix34_t& xfHead, const OvrPosef_t& hmdToEye);
