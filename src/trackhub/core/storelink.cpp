/*
 * Keeps the server in step with the store client. The worker thread calls RunQuarnFrame, which
 * compares availability and login with the frame before and acts on the changes: it hands over the
 * connection token, starts the menu shell once and sends an invitation when one is due.
 * Capabilities take another way: they arrive as a request on a connection and are published in the
 * shared tracking state, followed by an event. When the store shuts down, they are published again
 * as empty.
 */
#include "trackhub/core/storelink.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "vrcommon/store/quarnprivate.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/connectionthread.h"

#include <algorithm>

using namespace vr;

namespace {

// The capability arrays are indexed by the number itself, so they need room for index 21; index 0
// stays unset.
constexpr uint32_t k_unLastCapability = 21;

/// The first says that both sides can work together at all.
constexpr uint32_t k_ownCapabilities[] = {1};

} // namespace

void CStoreLink::Start(bool bWanted) {
    m_worker.SetDisabled(!bWanted && !IsQuarnStreamingActive());
    if (!m_worker.Start())
        LogWithLevel(LogLevel_Warning, "[Quarn] Unable to start the worker thread\n");
}

void CStoreLink::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_ExchangeCapabilities>(
        [this](auto&, const auto& request, auto& response) {
            ExchangeCapabilities(request, response);
            return true;
        });
}

void CStoreLink::RunQuarnFrame() {
    const bool bAvailable = m_worker.IsInitialized();
    if (std::exchange(m_bAvailable, bAvailable) != bAvailable)
        LogInfo("[Quarn] Quarn API %s\n", bAvailable ? "available" : "unavailable");

    // Without the API there is no user, which counts as logged out. A store that comes back with
    // its user is therefore a new login, and the token is reported again.
    IQuarnUser* pUser = bAvailable ? QuarnUser() : nullptr;
    const bool bLoggedOn = pUser && pUser->IsLoggedOn();
    const bool bLoginChanged = m_bLoggedOn.exchange(bLoggedOn) != bLoggedOn;
    if (bLoginChanged) {
        LogInfo("[Quarn] Quarn user logged %s\n", bLoggedOn ? "in" : "out");
        // A login makes an invitation due, and a logout takes back one not yet sent.
        m_bInvitationDue = bLoggedOn;
    }
    m_info.RunQuarnFrame();

    if (IQuarnLumetraPrivate002* pStore = QuarnLumetraPrivate()) {
        if (bLoginChanged && bLoggedOn)
            ReportConnectionReady(*pStore);
        StartMenuShellOnce(*pStore);
        if (m_bInvitationDue)
            InviteRemoteClient(*pStore);
    }
    // The callback is empty by default, and calling an empty std::function throws.
    if (m_onFrame)
        m_onFrame();
}

// The token is taken as a mutable copy so that it can be overwritten after use. The writes go
// through a volatile pointer, or the compiler could drop them as writes to a string about to end.
void CStoreLink::ReportConnectionReady(IQuarnLumetraPrivate002& store) {
    std::string sToken = CPathAccessor(&m_services.paths)
                             .GetString(k_ulRootPathContainer, "/quarn/vr_connection_ready");
    if (!sToken.empty())
        store.VRConnectionReady(sToken.c_str(), sToken.size());
    // It holds a pass key, which is to be in no crash dump.
    std::fill_n(static_cast<volatile char*>(sToken.data()), sToken.size(), 'a');
}

void CStoreLink::StartMenuShellOnce(IQuarnLumetraPrivate002& store) {
    // Tried again in each frame until the device at the headset's index reports the headset class.
    // The flag is not cleared at logout, so a later login starts no second shell.
    if (m_bMenuShellStarted ||
        m_services.GetProperty<int32_t>(k_unTrackedDeviceIndex_Hmd, Prop_DeviceClass_Int32) !=
            TrackedDeviceClass_HMD) {
        return;
    }
    m_bMenuShellStarted = true;
    LogInfo("[Quarn] Connected to Quarn, calling StartMenuShell\n");
    store.StartMenuShell();
}

void CStoreLink::InviteRemoteClient(IQuarnLumetraPrivate002& store) {
    // The invitation stays due until the driver reports a missing wireless headset, so it may go
    // out many frames after the login.
    if (m_services.tracking.Lock()->eHmdError != VRInitError_Driver_WirelessHmdNotConnected)
        return;
    // Cleared before the id is known: without a remote client the invitation is dropped until the
    // next login.
    m_bInvitationDue = false;
    const uint64_t ulRemoteClient =
        StringToUint64(IsQuarnStreamingActive()
                           ? GetEnvironmentVariableAsString("QuarnStreamingVRTransitionInvite")
                           : m_services.settings.GetStringValue("LastKnown", "RemoteClientID"));
    if (ulRemoteClient != 0)
        store.VRTransitionInvite(ulRemoteClient);
}

void CStoreLink::OnQuarnShutdown() {
    PublishCapabilities(false, {}, {});
}

void CStoreLink::ExchangeCapabilities(const CVRMsg_ExchangeCapabilities& request,
                                      CVRMsg_ExchangeCapabilities& response) {
    Capabilities_t store{};
    Capabilities_t mutual{};
    std::string sSummary;
    uint32_t unListed = 0;
    // Walking the known numbers instead of the request counts duplicates once and ignores numbers
    // above 21. A request of 5, 1, 1 and 30 sets 1 and 5 for the store and 1 as mutual, and logs
    // "+-". An underscore follows each fifth mark.
    for (uint32_t unCapability = 1; unCapability <= k_unLastCapability; ++unCapability) {
        if (std::ranges::count(request.capabilities(), unCapability) == 0)
            continue;
        store[unCapability] = true;
        mutual[unCapability] = std::ranges::count(k_ownCapabilities, unCapability) > 0;
        sSummary += mutual[unCapability] ? '+' : '-';
        if (++unListed % 5 == 0)
            sSummary += '_';
    }
    LogInfo("Exchange capabilities (ELumetraMutualCapability) w/Quarn Client: %s",
            sSummary.c_str());
    PublishCapabilities(true, store, mutual);
    // The answer lists what this side can do, not what both share.
    for (const uint32_t unCapability : k_ownCapabilities)
        response.add_capabilities(unCapability);
}

void CStoreLink::PublishCapabilities(bool bExchanged, const Capabilities_t& store,
                                     const Capabilities_t& mutual) {
    {
        // The three fields change under one lock, so a reader that takes it never sees a mix of
        // two exchanges. The lock is released before the event is queued, and whoever the event
        // wakes can take it.
        const auto pState = m_services.tracking.Lock();
        pState->bCapabilitiesExchanged = bExchanged;
        pState->storeCapabilities = store;
        pState->mutualCapabilities = mutual;
    }
    m_services.events.QueueSimpleEvent(VREvent_MutualQuarnCapabilitiesChanged);
}
