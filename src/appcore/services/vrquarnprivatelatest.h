/*
 * Declares the object through which the store client reaches this process's interfaces and the
 * server. Its own state is small: a reference to the connection, a read-only view of the system
 * layer, and the set of event cursors already started. Init has to succeed before overlays can be
 * found by key, and Cleanup undoes it; the forwarding calls look up their interface each time and
 * do not depend on Init.
 */
#pragma once

#include "tandril/quarnprivate.h"
#include "vrcore/ipc/sharedblock.h"

#include <mutex>
#include <set>

class CAppCore;
// Declared at global scope, since a declaration inside namespace vr would name a different type.
struct SystemLayerSharedState_t;

namespace vr {

/// What the store client asks of the runtime. Most of it is passed on to the interfaces of this
/// process, and fails while the one that it needs is missing. For any thread.
class CVRQuarnPrivateLatest final : public IVRQuarnPrivate {
public:
    // Keeps a reference only, so the connection must outlive this object.
    explicit CVRQuarnPrivateLatest(CAppCore& connection) : m_connection(connection) {}

    // Calls Cleanup first. False means that the system layer block could not be opened.
    bool Init();
    void Cleanup();

    EVROverlayError NotifyOculusSDKAppStarted() override;
    void NotifyAppLaunchEvent(uint32_t unAppId, const char* pchEvent, const char* pchState,
                              const char* pchData) override;
    EVROverlayError NotifyMicroTxnFinished() override;
    // Process id 0 is how QuitProcess is asked for all of them.
    bool QuitAll() override { return QuitProcess(0); }
    bool QuitProcess(uint32_t unPid) override;
    uint64_t GetWebServerSecret() override;
    bool CanBecomeActiveOpenXRRuntime() override;
    // True also when the server cannot be reached.
    bool ShouldKillTheaterPancakeProcess(uint32_t unPid) override;
    EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                         const char* pchName,
                                         VROverlayHandle_t* pulOverlay) override;
    EVROverlayError SetSubviewPixelPosition(VROverlayHandle_t ulOverlay, uint32_t unX,
                                            uint32_t unY) override;
    // Returns a mask of EQuarnOverlayPermissions bits; settings that cannot be read count as
    // allowed.
    uint32_t GetQuarnOverlayPermissions() override;
    bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize, uint32_t* punCursor,
                       VROverlayHandle_t* pulOverlay) override;
    bool PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent, uint32_t unEventSize,
                              uint32_t* punCursor) override;
    EVROverlayError SetOverlayInternalFlags(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                            bool bEnabled) override;
    EVROverlayError GetOverlayInternalFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                           bool* pbEnabled) override;
    EVROverlayError GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                            uint32_t* punFlags) override;
    // unStateSize is the size of the caller's structure, which may be an older, shorter one that
    // ends before vAcceleration.
    bool GetControllerInputState(uint32_t unHand, QuarnControllerInputState_t* pState,
                                 uint32_t unStateSize) override;
    EVROverlayError TriggerLaserMouseHapticPreset(VROverlayHandle_t ulOverlay,
                                                  ELaserMouseHapticPreset ePreset,
                                                  uint32_t unCursorIndex) override;
    EVROverlayError SetKeyboardText(const char* pchText) override;
    EVROverlayError SendKeyboardDone() override;
    EVROverlayError SetKeyboardOverlay(uint32_t unIndex, VROverlayHandle_t ulOverlay) override;
    TrackedDeviceIndex_t
    PropertyContainerToDeviceIndex(PropertyContainerHandle_t ulContainer) override;
    EVROverlayError GetKeyboardShown(bool* pbShown, uint32_t* punFlags) override;
    // Reads the offered capabilities from the array and overwrites them with those the server
    // shares.
    EVROverlayError ExchangeCapabilities(bool* pbCapabilities, uint32_t unCount) override;
    uint32_t GetServerProcessId() override;
    EVROverlayError HideDashboard() override;
    EVROverlayError SwitchToDashboardOverlay(const char* pchOverlayKey) override;
    EVRNotificationError CreateOverlayToast(VROverlayHandle_t ulOwner, VROverlayHandle_t ulContent,
                                            uint32_t unDisplayMs,
                                            VRNotificationId_t* punId) override;
    EVRNotificationError RemoveNotification(VRNotificationId_t unId) override;
    EVROverlayError FindOverlayByKey(const char* pchKey, VROverlayHandle_t* pulOverlay) override;
    void ExtendActivityTimeout(int32_t nActivity, double flSeconds) override;
    bool RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) override;

private:
    // Starts a cursor on its first use, then polls with the given filter. pulOverlay may be null.
    bool PollWithCursor(VREvent_t* pEvent, uint32_t unEventSize, VROverlayHandle_t ulFilter,
                        uint32_t* punCursor, VROverlayHandle_t* pulOverlay);

    CAppCore& m_connection;
    // Searched by FindOverlayByKey; open between Init and Cleanup.
    CReadOnlySharedBlock<SystemLayerSharedState_t> m_systemLayer;

    // Guards m_knownCursors and the first write to a cursor, not the polling itself.
    std::mutex m_cursorMutex;
    // Holds addresses used purely as identities; they are never read through, and they stay until
    // Cleanup.
    std::set<const uint32_t*> m_knownCursors;
};

} // namespace vr
