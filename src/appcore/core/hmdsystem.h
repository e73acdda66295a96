#pragma once

#include "appcore/core/appcoreinternal.h"
#include "appcore/core/clientobjects.h"
#include "appcore/core/controlpanel.h"
#include "appcore/core/headsetview.h"
#include "appcore/core/liquidvr.h"
#include "appcore/core/logforwarder.h"
#include "appcore/core/scenemixerlink.h"
#include "appcore/core/systemappstarter.h"
#include "appcore/core/watchdogmode.h"
#include "tandril/appcorecore.h"

/// The root of the client library: it starts and stops the library's objects, and decides which
/// interfaces a process may have.
///
/// Init, Cleanup and IsHmdPresent are for one thread at a time, and no other call may overlap the
/// first two. Any thread may ask for interfaces.
class CHmdSystemLatest final : public vr::IAppCoreCore, IAppCoreHandler {
public:
    CHmdSystemLatest();

    /// A failure leaves nothing started, and Init may be called again.
    vr::EVRInitError Init(vr::EVRApplicationType eType, const char* pchStartupInfo) override;
    void Cleanup() override;
    vr::EVRInitError IsInterfaceVersionValid(const char* pchVersion) override;
    void* GetGenericInterface(const char* pchVersion, vr::EVRInitError* peError) override;
    bool IsHmdPresent() override;
    const char* GetInitErrorText(vr::EVRInitError eError) override;
    const char* GetInitErrorSymbol(vr::EVRInitError eError) override;

    bool IsInitialized() const { return m_bInitialized; }
    CClientObjects& GetObjects() { return m_objects; }

private:
    vr::EVRInitError Start(vr::EVRApplicationType eType, const char* pchStartupInfo);
    vr::EVRInitError OpenLogAndIdentify(vr::EVRApplicationType eType, const char* pchStartupInfo);
    vr::EVRInitError FindHeadset(bool& bHmdPresent);
    vr::EVRInitError StartConnected(bool& bHmdPresent);
    void Stop();

    bool CheckHmdPresence();
    vr::EVRInitError LaunchSystemForStatusPanel();
    void OnServerConnectionLost() override;

    vr::EVRInitError CheckAccess(std::string_view svVersion) const;
    vr::EVRInitError PrepareInterface(std::string_view svVersion);
    vr::EVRInitError FindInterface(std::string_view svVersion, void*& pInterface);

    std::atomic<bool> m_bInitialized = false;
    bool m_bHmdKnownPresent = false; ///< Never cleared.
    ClientIdentity_t m_identity;

    CAppCoreInternal m_internal{m_identity, m_objects, m_sceneMixer, m_starter, m_logForwarder};
    CClientObjects m_objects{m_internal};
    CSceneMixerLink m_sceneMixer{m_objects};
    CLogForwarder m_logForwarder{m_objects.connection};
    CSystemAppStarter m_starter{m_identity, *this, m_sceneMixer};
    CWatchdogMode m_watchdogMode{m_identity, *this, m_objects};
    CVRHeadsetView m_headsetView{m_identity, m_objects};
    CVRLiquidVR m_liquidVR;
    CVRControlPanel m_controlPanel{m_objects, m_sceneMixer, m_logForwarder,
                                   [this] { return LaunchSystemForStatusPanel(); }};
};

/// The one root of the library. The first call makes it, which registers the latest interfaces.
CHmdSystemLatest& GetHmdSystem();
