/*
 * Declares the object that answers an application's overlay calls, and the set of services it is
 * built from. Calls on an overlay go through m_block, which resolves the handle and gives a
 * function access to the shared record. Submitted textures also pass through the scene mixer,
 * while raw pixels and image files are announced to the system layer by message. Results come back
 * either as a reply to the mailbox that Init registers or as events, which OnEventPolled acts on
 * when they are polled.
 */
#pragma once

#include "appcore/overlay/overlayblock.h"
#include "appcore/overlay/rawblockregistry.h"
#include "appcore/overlay/systemkeyboard.h"
#include "appcore/system/systempeers.h"
#include "tandril/overlay.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/messageoverlaystate.h"

class CSceneMixerClient;

namespace vr {

class CVRSystemLatest;
class IAppCoreInternal;

/// What the overlay clients use of the library's other objects.
struct OverlayServices_t {
    // Held by value, while the other members are references. A copy of this struct therefore
    // shares those objects, and they have to outlive it.
    COverlayBlock block;
    // Gives WaitFrameSync the index that picks its vsync event.
    const CSharedBlock<CompositorSharedState_t>& compositorState;
    const CSharedBlock<VRMessageOverlayState_t>& messages;
    // Source of the events that PollNextOverlayEvent hands out, and keeper of the list of overlays
    // to destroy once they are closed.
    CVRSystemLatest& system;
    // Makes shared copies of submitted textures, and answers for the size and the pixels of a
    // shared texture.
    CSceneMixerClient& sceneMixer;
    // Asked for the application type when a texture is submitted, since a scene application takes
    // an extra step there.
    IAppCoreInternal& core;
};

/// Overlays as applications see them. They live in the system layer's block, which the compositor
/// reads each frame, so most operations send nothing. For any thread.
class CVROverlayLatest final : public IVROverlay, public IOverlayEventPeer {
public:
    // Copies the struct, but not the objects it refers to. The mailbox isn't registered yet; that
    // waits for Init.
    explicit CVROverlayLatest(const OverlayServices_t& services);

    /// Once the compositor is connected.
    bool Init();
    // Blocks of raw images whose outcome hasn't been polled yet are dropped too. Init can follow
    // again, and the vsync events are reopened at the next wait.
    void Shutdown();

    const OverlayServices_t& GetServices() const { return m_services; }
    CSystemKeyboard& GetKeyboard() { return m_keyboard; }

    /// Null bounds are the whole texture.
    EVROverlayError SetOverlayTextureXR(VROverlayHandle_t ulOverlay, const Texture_t* pTexture,
                                        const VRTextureBounds_t* pBounds, uint32_t unArrayIndex,
                                        EVRSubmitFlags eFlags);

    bool IsLocalOverlay(VROverlayHandle_t ulOverlay) override;
    // Has to be given the events polled for overlays, read whole, because the id of a raw block
    // lies in the event's data. If an image event bypasses this method, its block stays in
    // m_rawBlocks until Shutdown.
    void OnEventPolled(VROverlayHandle_t ulOverlay, const VREvent_t& event) override;

    // The handle is set to the invalid one before the search, so a failure leaves no stale value
    // behind. A null key is treated as an empty one. A block that can't be locked is reported in
    // the same way as an unknown key.
    EVROverlayError FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) override;
    // Null texts count as empty ones. A block that can't be locked gives
    // VROverlayError_RequestFailed, where FindOverlay would report an unknown overlay.
    EVROverlayError CreateOverlay(const char* pchKey, const char* pchName,
                                  VROverlayHandle_t* pulOverlay) override;
    // The parent must have been created by this process, and may be neither a dashboard thumbnail
    // nor a subview itself, so subviews don't nest.
    EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                         const char* pchName,
                                         VROverlayHandle_t* pulOverlay) override;
    // Also takes the overlay off the destroy on close list, so that a close event polled later
    // doesn't destroy it a second time.
    EVROverlayError DestroyOverlay(VROverlayHandle_t ulOverlay) override;
    // Returns 0 for a refused handle, with the reason in peError if the caller wants it.
    uint32_t GetOverlayKey(VROverlayHandle_t ulOverlay, char* pchBuffer, uint32_t unBufferSize,
                           EVROverlayError* peError) override;
    uint32_t GetOverlayName(VROverlayHandle_t ulOverlay, char* pchBuffer, uint32_t unBufferSize,
                            EVROverlayError* peError) override;
    // Setting the name that the overlay already has writes nothing and posts no event. A null name
    // counts as empty.
    EVROverlayError SetOverlayName(VROverlayHandle_t ulOverlay, const char* pchName) override;
    // Can be called twice: first with a null buffer, which fills in the size and returns
    // VROverlayError_ArrayTooSmall, then with room for four bytes a pixel. An image of 256 x 128
    // needs 131072 bytes.
    EVROverlayError GetOverlayImageData(VROverlayHandle_t ulOverlay, void* pBuffer,
                                        uint32_t unBufferSize, uint32_t* punWidth,
                                        uint32_t* punHeight) override;
    const char* GetOverlayErrorNameFromEnum(EVROverlayError eError) override;
    // Succeeds only in the process that created the overlay. Being the rendering process gives no
    // right to pass the role on.
    EVROverlayError SetOverlayRenderingPid(VROverlayHandle_t ulOverlay, uint32_t unPid) override;
    uint32_t GetOverlayRenderingPid(VROverlayHandle_t ulOverlay) override;
    EVROverlayError SetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                   bool bEnabled) override;
    EVROverlayError GetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                   bool* pbEnabled) override;
    EVROverlayError GetOverlayFlags(VROverlayHandle_t ulOverlay, uint32_t* punFlags) override;
    EVROverlayError SetOverlayColor(VROverlayHandle_t ulOverlay, float flRed, float flGreen,
                                    float flBlue) override;
    EVROverlayError GetOverlayColor(VROverlayHandle_t ulOverlay, float* pflRed, float* pflGreen,
                                    float* pflBlue) override;
    EVROverlayError SetOverlayAlpha(VROverlayHandle_t ulOverlay, float flAlpha) override;
    EVROverlayError GetOverlayAlpha(VROverlayHandle_t ulOverlay, float* pflAlpha) override;
    EVROverlayError SetOverlayTexelAspect(VROverlayHandle_t ulOverlay, float flAspect) override;
    EVROverlayError GetOverlayTexelAspect(VROverlayHandle_t ulOverlay, float* pflAspect) override;
    EVROverlayError SetOverlaySortOrder(VROverlayHandle_t ulOverlay, uint32_t unSortOrder) override;
    EVROverlayError GetOverlaySortOrder(VROverlayHandle_t ulOverlay,
                                        uint32_t* punSortOrder) override;
    EVROverlayError SetOverlayWidthInMeters(VROverlayHandle_t ulOverlay, float flWidth) override;
    EVROverlayError GetOverlayWidthInMeters(VROverlayHandle_t ulOverlay, float* pflWidth) override;
    EVROverlayError SetOverlayCurvature(VROverlayHandle_t ulOverlay, float flCurvature) override;
    EVROverlayError GetOverlayCurvature(VROverlayHandle_t ulOverlay, float* pflCurvature) override;
    EVROverlayError SetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay, float flPitch) override;
    EVROverlayError GetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay, float* pflPitch) override;
    EVROverlayError SetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                EColorSpace eColorSpace) override;
    EVROverlayError GetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                EColorSpace* peColorSpace) override;
    EVROverlayError SetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                            const VRTextureBounds_t* pBounds) override;
    EVROverlayError GetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                            VRTextureBounds_t* pBounds) override;
    EVROverlayError GetOverlayTransformType(VROverlayHandle_t ulOverlay,
                                            VROverlayTransformType* peType) override;
    EVROverlayError SetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                                ETrackingUniverseOrigin eOrigin,
                                                const HmdMatrix34_t* pOverlayToOrigin) override;
    EVROverlayError GetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                                ETrackingUniverseOrigin* peOrigin,
                                                HmdMatrix34_t* pOverlayToOrigin) override;
    EVROverlayError
    SetOverlayTransformTrackedDeviceRelative(VROverlayHandle_t ulOverlay,
                                             TrackedDeviceIndex_t unDevice,
                                             const HmdMatrix34_t* pOverlayToDevice) override;
    EVROverlayError
    GetOverlayTransformTrackedDeviceRelative(VROverlayHandle_t ulOverlay,
                                             TrackedDeviceIndex_t* punDevice,
                                             HmdMatrix34_t* pOverlayToDevice) override;
    EVROverlayError SetOverlayTransformTrackedDeviceComponent(VROverlayHandle_t ulOverlay,
                                                              TrackedDeviceIndex_t unDevice,
                                                              const char* pchComponent) override;
    EVROverlayError GetOverlayTransformTrackedDeviceComponent(VROverlayHandle_t ulOverlay,
                                                              TrackedDeviceIndex_t* punDevice,
                                                              char* pchBuffer,
                                                              uint32_t unBufferSize) override;
    EVROverlayError SetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                              const HmdVector2_t* pvHotspot) override;
    EVROverlayError GetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                              HmdVector2_t* pvHotspot) override;
    EVROverlayError SetOverlayTransformProjection(VROverlayHandle_t ulOverlay,
                                                  ETrackingUniverseOrigin eOrigin,
                                                  const HmdMatrix34_t* pOverlayToOrigin,
                                                  const OverlayProjection_t* pProjection,
                                                  EVREye eEye) override;
    EVROverlayError SetSubviewPosition(VROverlayHandle_t ulOverlay, float flX, float flY) override;
    EVROverlayError ShowOverlay(VROverlayHandle_t ulOverlay) override;
    EVROverlayError HideOverlay(VROverlayHandle_t ulOverlay) override;
    bool IsOverlayVisible(VROverlayHandle_t ulOverlay) override;
    EVROverlayError GetTransformForOverlayCoordinates(VROverlayHandle_t ulOverlay,
                                                      ETrackingUniverseOrigin eOrigin,
                                                      HmdVector2_t vCoordinates,
                                                      HmdMatrix34_t* pTransform) override;
    // Blocks the calling thread until the compositor's event or the timeout. The process of the
    // current scene is refused.
    EVROverlayError WaitFrameSync(uint32_t unTimeoutMs) override;
    // unEventSize is the size of the caller's own VREvent_t, which may be shorter than the one
    // used here. What lies beyond it is cut off, but the fields before data have to fit, or
    // nothing is polled.
    bool PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent,
                              uint32_t unEventSize) override;
    EVROverlayError GetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                          VROverlayInputMethod* peMethod) override;
    EVROverlayError SetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                          VROverlayInputMethod eMethod) override;
    EVROverlayError GetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                         HmdVector2_t* pvScale) override;
    EVROverlayError SetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                         const HmdVector2_t* pvScale) override;
    bool ComputeOverlayIntersection(VROverlayHandle_t ulOverlay, const OverlayRay_t* pRay,
                                    OverlayIntersection_t* pIntersection) override;
    bool IsPointerOverlay(VROverlayHandle_t ulOverlay) override;
    EVROverlayError SetOverlayIntersectionMask(VROverlayHandle_t ulOverlay,
                                               const OverlayMaskPrimitive_t* pPrimitives,
                                               uint32_t unCount, uint32_t unPrimitiveSize) override;
    EVROverlayError TriggerLaserMouseHapticVibration(VROverlayHandle_t ulOverlay,
                                                     float flDurationSeconds, float flFrequency,
                                                     float flAmplitude) override;
    EVROverlayError SetOverlayCursor(VROverlayHandle_t ulOverlay,
                                     VROverlayHandle_t ulCursor) override;
    EVROverlayError SetOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay,
                                                     const HmdVector2_t* pvPosition) override;
    EVROverlayError ClearOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay) override;
    // Submits the whole texture with array index 0 and the default flags.
    EVROverlayError SetOverlayTexture(VROverlayHandle_t ulOverlay,
                                      const Texture_t* pTexture) override;
    EVROverlayError ClearOverlayTexture(VROverlayHandle_t ulOverlay) override;
    // Takes only four bytes a pixel, and sides from 1 to 4096. It returns before the image is
    // loaded: VREvent_ImageLoaded or VREvent_ImageFailed tells the outcome, and polling that event
    // also frees the pixels, so the caller has to keep polling.
    EVROverlayError SetOverlayRaw(VROverlayHandle_t ulOverlay, const void* pPixels,
                                  uint32_t unWidth, uint32_t unHeight,
                                  uint32_t unBytesPerPixel) override;
    // Unlike SetOverlayRaw, this waits for the system layer's reply and returns the result found
    // in it.
    EVROverlayError SetOverlayFromFile(VROverlayHandle_t ulOverlay, const char* pchPath) override;
    // pBounds may be null, the other outputs may not. The view received here is given back through
    // ReleaseNativeOverlayHandle.
    EVROverlayError GetOverlayTexture(VROverlayHandle_t ulOverlay, void** ppNativeTexture,
                                      void* pNativeDevice, uint32_t* punWidth, uint32_t* punHeight,
                                      uint32_t* punNativeFormat, ETextureType* peType,
                                      EColorSpace* peColorSpace,
                                      VRTextureBounds_t* pBounds) override;
    // The overlay isn't looked up; its handle is only compared with the invalid one. A view can
    // therefore still be given back after its overlay is gone.
    EVROverlayError ReleaseNativeOverlayHandle(VROverlayHandle_t ulOverlay,
                                               void* pNativeTexture) override;
    // Either output may be null, and neither is written on failure.
    EVROverlayError GetOverlayTextureSize(VROverlayHandle_t ulOverlay, uint32_t* punWidth,
                                          uint32_t* punHeight) override;
    // Makes a tab and its thumbnail as a pair: if the thumbnail can't be created, the tab is
    // destroyed again. The dashboard hears of them only once both exist.
    EVROverlayError CreateDashboardOverlay(const char* pchKey, const char* pchName,
                                           VROverlayHandle_t* pulMain,
                                           VROverlayHandle_t* pulThumbnail) override;
    bool IsDashboardVisible() override;
    bool IsActiveDashboardOverlay(VROverlayHandle_t ulOverlay) override;
    EVROverlayError SetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                             uint32_t unValue) override;
    EVROverlayError GetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                             uint32_t* punValue) override;
    void ShowDashboard(const char* pchOverlayKey) override;
    TrackedDeviceIndex_t GetPrimaryDashboardDevice() override;
    EVROverlayError ShowKeyboard(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                 uint32_t unFlags, const char* pchDescription,
                                 uint32_t unMaxCharacters, const char* pchExistingText,
                                 uint64_t ulUserValue) override;
    EVROverlayError ShowKeyboardForOverlay(VROverlayHandle_t ulOverlay,
                                           EKeyboardInputMode eInputMode,
                                           EKeyboardLineMode eLineMode, uint32_t unFlags,
                                           const char* pchDescription, uint32_t unMaxCharacters,
                                           const char* pchExistingText,
                                           uint64_t ulUserValue) override;
    uint32_t GetKeyboardText(char* pchBuffer, uint32_t unBufferSize) override;
    void HideKeyboard() override;
    void SetKeyboardTransformAbsolute(ETrackingUniverseOrigin eOrigin,
                                      const HmdMatrix34_t* pKeyboardToOrigin) override;
    void SetKeyboardPositionForOverlay(VROverlayHandle_t ulOverlay, HmdRect2_t avoidRect) override;
    EMessageOverlayResponse ShowMessageOverlay(const char* pchText, const char* pchCaption,
                                               const char* pchButton0, const char* pchButton1,
                                               const char* pchButton2,
                                               const char* pchButton3) override;
    void CloseMessageOverlay() override;

private:
    EVROverlayError SetShown(VROverlayHandle_t ulOverlay, bool bShown);
    // Gives VROverlayError_None if this process may draw to the overlay. The answer holds for that
    // moment only, so later steps look the handle up again and can still fail.
    EVROverlayError CheckMayRender(VROverlayHandle_t ulOverlay) const;
    // Null if the event couldn't be opened. The pointer remains owned by m_vsyncEvents, so waits
    // on it have to be over before Shutdown.
    IPC::IEvent* GetVsyncEvent(uint32_t unIndex);
    EMessageOverlayResponse WaitForMessageResponse(VROverlayHandle_t ulOverlay);

    // Stays above m_block, which is bound to a member of this copy; members are initialised in the
    // order of their declaration. Being const, it can't be replaced underneath that reference.
    const OverlayServices_t m_services;
    const COverlayBlock& m_block = m_services.block;
    CSystemKeyboard m_keyboard;
    // Pixels given to SetOverlayRaw, kept until an event names their block as loaded or failed.
    CRawBlockRegistry m_rawBlocks;
    // Receives the answer that SetOverlayFromFile waits for.
    CVRReplyMailbox m_replyMailbox;

    // Guards m_vsyncEvents while they are opened, picked or dropped. It isn't held during the wait
    // itself, so several threads can wait for a frame together.
    std::mutex m_vsyncMutex;
    // Opened on demand by GetVsyncEvent. The compositor's index picks an entry by its remainder,
    // so 6 takes entry 0 and 7 takes entry 1.
    std::array<std::unique_ptr<IPC::IEvent>, 2> m_vsyncEvents;
    std::mutex m_messageMutex; ///< Held while a message waits for its answer.
};

} // namespace vr
