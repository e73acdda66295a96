#pragma once

#include "vrcommon/sharedstate/systemlayerstate.h"

#include <span>

namespace Json {
class Value;
}

// The overlays in the system layer's block, as the compositor and every client work on them. The
// caller holds the block's lock. An invalid handle gives VROverlayError_InvalidHandle.

/// A key in use gives its error and that overlay's handle. Keys are compared without case.
vr::EVROverlayError SharedOverlay_Create(SystemLayerSharedState_t& state, std::string_view svKey,
                                         std::string_view svName, vr::VROverlayHandle_t& ulOverlay);
vr::EVROverlayError SharedOverlay_Find(const SystemLayerSharedState_t& state,
                                       std::string_view svKey, vr::VROverlayHandle_t& ulOverlay);
/// For an overlay that only one process of the system makes, such as the compositor's own: one of
/// that key that is there already, left by a compositor that this one replaces or made by a
/// client that came first, becomes this process's, and so does its drawing unless a running
/// process draws it.
vr::EVROverlayError SharedOverlay_CreateOrTakeOver(SystemLayerSharedState_t& state,
                                                   std::string_view svKey, std::string_view svName,
                                                   vr::VROverlayHandle_t& ulOverlay);

/// Also destroys its thumbnail and subviews, and ends its notifications and its keyboard. A refusal
/// changes nothing.
vr::EVROverlayError SharedOverlay_Destroy(SystemLayerSharedState_t& state,
                                          vr::VROverlayHandle_t ulOverlay, bool bCheckOwner);

/// Empties the current texture slot, and hands a texture of the compositor's back to it.
vr::EVROverlayError SharedOverlay_ReleaseTexture(SystemLayerSharedState_t& state,
                                                 vr::VROverlayHandle_t ulOverlay, bool bCheckOwner);

bool SharedOverlay_IsVisible(const SystemLayerSharedState_t& state,
                             const SystemLayerOverlay_t& overlay);

/// The bits are vr::VROverlayFlags.
vr::EVROverlayError SetOverlayFlags(SystemLayerSharedState_t& state,
                                    vr::VROverlayHandle_t ulOverlay, uint32_t unBits, bool bSet);

/// The bits are vr::EOverlayInternalFlags.
vr::EVROverlayError SetOverlayBits(SystemLayerSharedState_t& state, vr::VROverlayHandle_t ulOverlay,
                                   uint32_t unBits, bool bSet);

// Only a basic overlay can be placed.
vr::EVROverlayError SetOverlayTransformAbsolute(SystemLayerSharedState_t& state,
                                                vr::VROverlayHandle_t ulOverlay,
                                                vr::ETrackingUniverseOrigin eOrigin,
                                                const vr::HmdMatrix34_t& transform);
vr::EVROverlayError SetOverlayTransformTrackedDeviceRelative(SystemLayerSharedState_t& state,
                                                             vr::VROverlayHandle_t ulOverlay,
                                                             vr::TrackedDeviceIndex_t unDevice,
                                                             const vr::HmdMatrix34_t& transform);

/// Hands the place and visibility of the keyboard in use to another overlay.
void Keyboard_MoveState(SystemLayerSharedState_t& state, vr::VROverlayHandle_t ulTo);
/// Goes on with keyboard 0 or 1, if that one is registered.
void Keyboard_Switch(SystemLayerSharedState_t& state, uint32_t unIndex);

/// Tells who asked for the keyboard that it is closed. Fails while none is shown.
vr::EVROverlayError Keyboard_Hide(SystemLayerSharedState_t& state);

/// Whether the dashboard may be summoned. A refusal lasts until this process ends.
void SystemLayerState_SetEnabledFlag(SystemLayerSharedState_t& state, bool bEnabled);

// These need no lock.

/// Whether this module created the overlay, or handles all overlays.
bool IsOverlayHandleOfThisProcess(vr::VROverlayHandle_t ulOverlay);
void SetHandlesAllOverlays(bool bAll);
/// Counts another process's overlay as this one's. False for a value that is no handle.
bool AdoptOverlayHandle(vr::VROverlayHandle_t ulOverlay);

/// Through the client library of this process. Without one it is dropped.
void SendOverlayMessage(const char* pchMailbox, const Json::Value& message);

/// The point is in mouse units. Edges count as inside.
bool IsPointInMaskPrimitives(float x, float y,
                             std::span<const vr::OverlayMaskPrimitive_t> primitives);

std::string FormatNotificationImageOverlayKey(vr::VRNotificationId_t unId);
