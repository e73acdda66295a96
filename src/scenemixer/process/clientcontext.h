#pragma once

#include "scenemixer/process/processresources.h"
#include "tandril/applicationenums.h"
#include "vrcore/ipc/messagehandlers.h"

/// What the compositor knows of one connection. Unless it says otherwise, only that connection's
/// thread uses it.
class CSceneMixerClientContext final : public IConnectionContext {
public:
    /// The process id is the one that the system vouches for, whatever the client claims.
    CSceneMixerClientContext(uint32_t unProcessId, SharedResourceManager& manager,
                             CGraphicsDevice& device);

    void SetConnectInfo(const std::string& sExecutablePath, const std::string& sInitInfo,
                        vr::EVRApplicationType eType);

    /// Any thread.
    std::string GetName() const override;
    /// Such a client is cleared up after like any other.
    void SetPipeCorrupted(bool) override {}

    const uint32_t unProcessId;
    /// The handle of the camera's stream for this connection: a number of no meaning, never one of
    /// the compositor's own stream users and never another connection's.
    const uint64_t ulCameraStreamUser;
    vr::EVRApplicationType eApplicationType = vr::VRApplication_Other;
    CProcessResources resources;

    /// From an accepted connect message to the end of the connection. Any thread, as is the next.
    std::atomic<bool> bConnected = false;
    std::atomic<bool> bHadSceneFocus = false;

private:
    mutable std::mutex m_mutex;
    std::string m_sShortName = "unknown";
};
