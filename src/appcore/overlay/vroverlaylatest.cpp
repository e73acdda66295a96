/*
 * Creates, finds, names and destroys overlays in the system layer's shared block, and hands their
 * events to the application. A method locks m_block, or gives With a function to run on the record
 * behind a handle, and reports an EVROverlayError whose success value is zero, so that an error
 * reads as true in the tests. CreateSubviewOverlay and CreateDashboardOverlay build on
 * CreateOverlay and then give the new record its role. Polled events pass through OnEventPolled,
 * which cleans up after finished raw images and closed overlays.
 */
#include "appcore/overlay/vroverlaylatest.h"

#include "appcore/overlay/overlaymessages.h"
#include "appcore/system/vrsystemlatest.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <cstring>

namespace vr {
namespace {

using State = SystemLayerSharedState_t;
using Overlay = SystemLayerOverlay_t;

/// For an overlay that the compositor places, and the laser pointer works on.
void GiveRole(Overlay& overlay, VROverlayType eKind, VROverlayTransformType eTransformType) {
    overlay.eOverlayKind = eKind;
    overlay.eTransformType = eTransformType;
    overlay.eInputMethod = VROverlayInputMethod_Mouse;
}

// Without a settings interface the answer is false, and CreateDashboardOverlay then accepts the
// key like any other.
bool IsReplacedDesktop(std::string_view svKey) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    return svKey == "kestrum.quarn.desktop" && pSettings &&
           pSettings->GetBool("dashboard", "useNewDesktop");
}

} // namespace

CVROverlayLatest::CVROverlayLatest(const OverlayServices_t& services)
    : m_services(services), m_keyboard(services.block, services.system) {}

bool CVROverlayLatest::Init() {
    // Register yields true on failure, hence the negation. A repeated call finds the mailbox
    // registered and succeeds without registering again.
    if (m_replyMailbox.IsRegistered() || !m_replyMailbox.Register("vroverlaylatest"))
        return true;
    LogInfo("Unable to init vroverlaylatest mailbox\n");
    return false;
}

void CVROverlayLatest::Shutdown() {
    if (m_replyMailbox.IsRegistered())
        m_replyMailbox.Unregister();
    m_rawBlocks.Clear();
    // GetVsyncEvent may be opening or picking an event on another thread, so the array is emptied
    // under the same lock.
    const std::scoped_lock lock(m_vsyncMutex);
    m_vsyncEvents = {};
}

EVROverlayError CVROverlayLatest::FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) {
    if (!pulOverlay)
        return VROverlayError_InvalidParameter;
    *pulOverlay = k_ulOverlayHandleInvalid;
    const std::string_view svKey = EmptyIfNull(pchKey);
    // A key of exactly k_unMaxOverlayKeyLength characters is already too long, which leaves one
    // place in that length for the terminating zero.
    if (svKey.size() >= k_unMaxOverlayKeyLength)
        return VROverlayError_KeyTooLong;
    const auto pState = m_block.Lock();
    return pState ? SharedOverlay_Find(*pState, svKey, *pulOverlay) : VROverlayError_UnknownOverlay;
}

EVROverlayError CVROverlayLatest::CreateOverlay(const char* pchKey, const char* pchName,
                                                VROverlayHandle_t* pulOverlay) {
    if (!pulOverlay)
        return VROverlayError_InvalidParameter;
    *pulOverlay = k_ulOverlayHandleInvalid;
    const auto pState = m_block.Lock();
    if (!pState)
        return VROverlayError_RequestFailed;
    return SharedOverlay_Create(*pState, EmptyIfNull(pchKey), EmptyIfNull(pchName), *pulOverlay);
}

EVROverlayError CVROverlayLatest::CreateSubviewOverlay(VROverlayHandle_t ulParent,
                                                       const char* pchKey, const char* pchName,
                                                       VROverlayHandle_t* pulOverlay) {
    if (!pulOverlay)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulParent, [&](State& state, Overlay& parent) {
        if (parent.unCreatorPid != ProcessGetCurrentId()) {
            LogInfo(
                "Subview overlays may only be created for overlays created by the same process.");
            return VROverlayError_PermissionDenied;
        }
        if (parent.eOverlayKind == VROverlayType_Dashboard_Thumbnail ||
            parent.eOverlayKind == VROverlayType_Subview)
            return VROverlayError_InvalidParameter;
        // This locks the block again from inside With's function, so the lock has to let the same
        // thread in twice.
        if (const EVROverlayError eError = CreateOverlay(pchKey, pchName, pulOverlay))
            return eError;
        // The handle was made just above, inside the same With, so the lookup is dereferenced
        // without a test.
        Overlay& subview = *state.GetOverlay(*pulOverlay);
        GiveRole(subview, VROverlayType_Subview, VROverlayTransform_Subview);
        subview.ulParentOverlay = ulParent;
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayLatest::CreateDashboardOverlay(const char* pchKey, const char* pchName,
                                                         VROverlayHandle_t* pulMain,
                                                         VROverlayHandle_t* pulThumbnail) {
    if (!pulMain || !pulThumbnail)
        return VROverlayError_InvalidParameter;
    const std::string sKey = EmptyIfNull(pchKey);
    const std::string sName = EmptyIfNull(pchName);
    if (IsReplacedDesktop(sKey))
        return VROverlayError_PermissionDenied;
    {
        // Held over both creations and the linking, so that other users of the block don't see a
        // tab without its thumbnail. It is released before the dashboard is told, when the pair is
        // complete.
        const auto pState = m_block.Lock();
        if (const EVROverlayError eError = CreateOverlay(pchKey, pchName, pulMain))
            return eError;
        // For the key "app.panel" and the name "Panel", the thumbnail gets the key
        // "app.panel.thumb" and the name "Panel (Thumb)".
        if (const EVROverlayError eError =
                SharedOverlay_Create(*pState, sKey + ".thumb", sName + " (Thumb)", *pulThumbnail)) {
            // The exchange passes the old handle on to be destroyed and leaves the invalid one
            // with the caller, who thus isn't left holding half a pair.
            SharedOverlay_Destroy(*pState, std::exchange(*pulMain, k_ulOverlayHandleInvalid),
                                  false);
            return eError;
        }
        Overlay& tab = *pState->GetOverlay(*pulMain);
        tab.ulThumbnailOverlay = *pulThumbnail;
        GiveRole(tab, VROverlayType_Dashboard_Main, VROverlayTransform_DashboardTab);
        GiveRole(*pState->GetOverlay(*pulThumbnail), VROverlayType_Dashboard_Thumbnail,
                 VROverlayTransform_DashboardThumb);
        SetOverlayFlags(*pState, *pulMain, VROverlayFlags_VisibleInDashboard, true);
    }
    Json::Value message = MakeOverlayMessage("dashboard_overlay_created");
    message["overlay_key"] = TextOrNull(pchKey);
    SendOverlayMessage(k_pchDashboardMailbox, message);
    return VROverlayError_None;
}

EVROverlayError CVROverlayLatest::DestroyOverlay(VROverlayHandle_t ulOverlay) {
    // Done before the lookup, so the list entry goes even if the block no longer knows the handle.
    m_services.system.RemoveOverlayFromDestroyOnClose(ulOverlay);
    return m_block.With(ulOverlay, [&](State& state, Overlay&) {
        return SharedOverlay_Destroy(state, ulOverlay, true);
    });
}

uint32_t CVROverlayLatest::GetOverlayKey(VROverlayHandle_t ulOverlay, char* pchBuffer,
                                         uint32_t unBufferSize, EVROverlayError* peError) {
    uint32_t unSize = 0;
    StoreIfWanted(peError, m_block.With(ulOverlay, [&](State& state, Overlay&) {
        // Runs only for a handle that With accepts; otherwise the size stays 0.
        unSize = CopyStringToBuffer(state.GetOverlayKey(ulOverlay), pchBuffer, unBufferSize);
    }));
    return unSize;
}

uint32_t CVROverlayLatest::GetOverlayName(VROverlayHandle_t ulOverlay, char* pchBuffer,
                                          uint32_t unBufferSize, EVROverlayError* peError) {
    decltype(Overlay::rchName) name;
    // The whole name array is copied out first, so the caller's buffer is filled from a private
    // copy and not from shared state.
    const EVROverlayError eError = m_block.Get(ulOverlay, &Overlay::rchName, &name);
    StoreIfWanted(peError, eError);
    return eError ? 0 : CopyStringToBuffer(StringFromBuffer(name), pchBuffer, unBufferSize);
}

EVROverlayError CVROverlayLatest::SetOverlayName(VROverlayHandle_t ulOverlay, const char* pchName) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        if (StringFromBuffer(overlay.rchName) == EmptyIfNull(pchName))
            return;
        SafeStrCopy(overlay.rchName, EmptyIfNull(pchName));
        PostGlobalEvent(VREvent_OverlayNameChanged, {.overlay = {ulOverlay}});
    });
}

const char* CVROverlayLatest::GetOverlayErrorNameFromEnum(EVROverlayError eError) {
    return EVROverlayErrorToString(eError);
}

EVROverlayError CVROverlayLatest::SetOverlayRenderingPid(VROverlayHandle_t ulOverlay,
                                                         uint32_t unPid) {
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        if (overlay.unCreatorPid != ProcessGetCurrentId())
            return VROverlayError_PermissionDenied;
        overlay.unRenderingPid = unPid;
        return VROverlayError_None;
    });
}

uint32_t CVROverlayLatest::GetOverlayRenderingPid(VROverlayHandle_t ulOverlay) {
    // Starts as an error number, which is what the caller gets if Get stores nothing.
    uint32_t unPid = VROverlayError_InvalidHandle;
    m_block.Get(ulOverlay, &Overlay::unRenderingPid, &unPid);
    return unPid;
}

bool CVROverlayLatest::PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent,
                                            uint32_t unEventSize) {
    // With runs an empty function here just to test the handle: an error from it ends the poll
    // before an event is taken from the queue.
    if (!pEvent || unEventSize < offsetof(VREvent_t, data) ||
        m_block.With(ulOverlay, [](Overlay&) {}))
        return false;
    // Read whole, since what has to be done about it may lie beyond the caller's size.
    VREvent_t event{};
    // Filled in by the poll, since the follow-up has to act on the overlay that the event names.
    VROverlayHandle_t ulEventOverlay = k_ulOverlayHandleInvalid;
    if (!m_services.system.PollOverlayEvent(TrackingUniverseSeated, ulOverlay, &event,
                                            sizeof(event), nullptr, &ulEventOverlay))
        return false;
    // Were the event 64 bytes long and the caller's size 48, the first 48 would be copied. With a
    // larger caller size, the bytes past the event are left as they were.
    std::memcpy(pEvent, &event, std::min<size_t>(unEventSize, sizeof(event)));
    // Works on the full local event, not on the caller's copy, which may have been cut short.
    OnEventPolled(ulEventOverlay, event);
    return true;
}

bool CVROverlayLatest::IsLocalOverlay(VROverlayHandle_t ulOverlay) {
    return IsOverlayHandleOfThisProcess(ulOverlay);
}

// The event type is tested first, so TakeOverlayFromDestroyOnClose is called for
// VREvent_OverlayClosed and for nothing else. An overlay that isn't on that list outlives its
// close event.
void CVROverlayLatest::OnEventPolled(VROverlayHandle_t ulOverlay, const VREvent_t& event) {
    // Loaded or failed, the image no longer needs its pixels, so the block that SetOverlayRaw
    // added under this id can go.
    if (event.eType == VREvent_ImageLoaded || event.eType == VREvent_ImageFailed)
        m_rawBlocks.Remove(event.data.overlay.ulRawBlock);
    else if (event.eType == VREvent_OverlayClosed &&
             m_services.system.TakeOverlayFromDestroyOnClose(ulOverlay))
        DestroyOverlay(ulOverlay);
}

} // namespace vr
