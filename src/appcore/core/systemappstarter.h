#pragma once

#include "appcore/core/clientidentity.h"
#include "tandril/appcorecore.h"

class CSceneMixerLink;

/// Starts those processes of the system, beyond the server, that this kind of process needs and
/// that do not run yet. It never waits for one, except for the compositor.
class CSystemAppStarter {
public:
    CSystemAppStarter(const ClientIdentity_t& identity, vr::IAppCoreCore& core,
                      CSceneMixerLink& sceneMixer)
        : m_identity(identity), m_core(core), m_sceneMixer(sceneMixer) {}

    /// After an error only the status application starts, which shows it. Returns that error, or
    /// else the compositor's.
    vr::EVRInitError StartSystemApps(bool bHmdPresent, vr::EVRInitError eError);

    static vr::EVRInitError StartMenuShell();

private:
    vr::EVRInitError StartSceneMixer();
    static vr::EVRInitError StartWebShell(bool bStartupFailed);
    vr::EVRInitError StartStatusPanel() const;
    std::vector<std::string> MakeStatusPanelArguments(const std::string& sProgram) const;

    const ClientIdentity_t& m_identity;
    vr::IAppCoreCore& m_core;
    CSceneMixerLink& m_sceneMixer;
};
