#pragma once

#include "trackhub/core/devices/deviceservices.h"
#include "vrcommon/store/quarninfo.h"
#include "vrcommon/store/quarnworker.h"

class CConnectionThread;
class CVRMsg_ExchangeCapabilities;

/// The server's dealings with the store client, which may come and go at any time.
class CStoreLink final : private IQuarnWorkerThreadCallback {
public:
    /// The function is called at the end of each of the store worker's frames, on its thread.
    CStoreLink(const DeviceServices_t& services, std::function<void()> onFrame = {})
        : m_services(services), m_onFrame(std::move(onFrame)) {}
    ~CStoreLink() { Stop(); }

    /// Unless it is wanted, or the store client streams, the store is left alone.
    void Start(bool bWanted);
    void Stop() { m_worker.Stop(); }

    // Any thread may call the rest.
    void RegisterHandlers(CConnectionThread& connection);
    bool IsQuarnAvailable() const { return m_worker.IsInitialized(); }
    std::string GetPersonaName() const { return m_info.GetPersonaName(); }
    void ReleaseCurrentThreadMemory() { m_worker.ReleaseCurrentThreadMemory(); }
    /// The worker's next frame comes at once.
    void WakeWorker() { m_worker.Wake(); }

private:
    using Capabilities_t = TrackingState_t::Capabilities_t;

    void RunQuarnFrame() override;
    void OnQuarnShutdown() override;

    void ReportConnectionReady(IQuarnLumetraPrivate002& store);
    void StartMenuShellOnce(IQuarnLumetraPrivate002& store);
    void InviteRemoteClient(IQuarnLumetraPrivate002& store);
    void PublishCapabilities(bool bExchanged, const Capabilities_t& store,
                             const Capabilities_t& mutual);
    void ExchangeCapabilities(const CVRMsg_ExchangeCapabilities& request,
                              CVRMsg_ExchangeCapabilities& response);

    const DeviceServices_t& m_services;
    const std::function<void()> m_onFrame;
    std::atomic<bool> m_bLoggedOn = false;

    // The worker thread's own.
    bool m_bAvailable = false;
    bool m_bMenuShellStarted = false;
    bool m_bInvitationDue = false;

    CQuarnWorker m_worker{this};
    CQuarnInfo m_info{&m_worker};
};
