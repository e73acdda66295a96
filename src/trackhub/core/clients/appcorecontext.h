#pragma once

#include "tandril/applicationenums.h"
#include "tandril/containerhandles.h"
#include "vrcommon/mailbox/mailboxconnection.h"
#include "vrcore/ipc/messagehandlers.h"

#include <json/value.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVRInputContext;

/// What a client says about itself when it connects.
struct ClientIdentity_t {
    std::string sExecutablePath;
    std::vector<std::string> arguments;
    std::string sAppKey; ///< May be empty.
    vr::EVRApplicationType eType = vr::VRApplication_Other;
    Json::Value startupInfo;
};

/// The server's record of one connection: the context that every handler receives. For any thread.
class CAppCoreContext final : public IConnectionContext,
                              public std::enable_shared_from_this<CAppCoreContext> {
public:
    CAppCoreContext(uint32_t unProcessId, vr::IVRMailbox& mailboxes)
        : m_unProcessId(unProcessId), m_mailboxes(mailboxes) {}

    /// As the kernel reports it.
    uint32_t GetProcessId() const { return m_unProcessId; }

    /// It exists while the client is accepted.
    vr::PropertyContainerHandle_t GetContainer() const {
        return vr::MakeContainerHandle(vr::ContainerKind_ClientConnection, m_unProcessId);
    }

    /// The executable's name and the process id.
    std::string GetName() const override;

    // All empty before the connect message.
    std::string GetExecutablePath() const { return Get(m_identity.sExecutablePath); }
    std::vector<std::string> GetArguments() const { return Get(m_identity.arguments); }
    std::string GetAppKey() const { return Get(m_identity.sAppKey); }
    vr::EVRApplicationType GetApplicationType() const { return Get(m_identity.eType); }
    Json::Value GetStartupInfo() const { return Get(m_identity.startupInfo); }

    void SetIdentity(ClientIdentity_t identity) { Set(m_identity, std::move(identity)); }
    void SetApplicationType(vr::EVRApplicationType eType) { Set(m_identity.eType, eType); }

    /// Tells nobody: see CClientList::ChangeAppKey.
    void SetAppKey(std::string sAppKey) { Set(m_identity.sAppKey, std::move(sAppKey)); }

    /// The input server's own record of the client; null until it sets one.
    std::shared_ptr<CVRInputContext> GetInputContext() const { return Get(m_pInputContext); }
    void SetInputContext(std::shared_ptr<CVRInputContext> pContext) {
        Set(m_pInputContext, std::move(pContext));
    }

    void SetPipeCorrupted(bool bCorrupted) override { m_bPipeCorrupted = bCorrupted; }
    bool IsPipeCorrupted() const { return m_bPipeCorrupted; }

    /// How many seconds the client has to exit once it has been told to quit.
    double GetQuitAllowance() const { return m_flQuitAllowance; }
    void SetQuitAllowance(double flSeconds) { m_flQuitAllowance = flSeconds; }

    bool IsService() const { return m_bService; }
    void MarkAsService() { m_bService = true; }

    /// False for the system's own helpers: the helper service, and the system processes that run
    /// beside the applications, such as the compositor. They serve the applications and keep the
    /// server no more than it keeps them, so that a system whose last application is gone ends.
    bool KeepsServerRunning() const;

    CMailboxConnection& GetMailboxes() { return m_mailboxes; }

private:
    static constexpr double k_flDefaultQuitAllowance = 5;

    template <class T>
    T Get(const T& member) const {
        const std::scoped_lock lock(m_mutex);
        return member;
    }

    /// The old value is destroyed without the lock.
    template <class T>
    void Set(T& member, T value) {
        const std::scoped_lock lock(m_mutex);
        std::swap(member, value);
    }

    const uint32_t m_unProcessId;
    CMailboxConnection m_mailboxes;
    std::atomic<bool> m_bPipeCorrupted = false;
    std::atomic<bool> m_bService = false;
    std::atomic<double> m_flQuitAllowance = k_flDefaultQuitAllowance;

    mutable std::mutex m_mutex;
    ClientIdentity_t m_identity;
    std::shared_ptr<CVRInputContext> m_pInputContext;
};

using ClientPtr = std::shared_ptr<CAppCoreContext>;

/// Whether applications of this type draw the scene, so that only one of them may run.
constexpr bool IsSceneApplicationType(vr::EVRApplicationType eType) {
    return eType == vr::VRApplication_Scene || eType == vr::VRApplication_OpenXRScene;
}

constexpr bool IsOpenXrApplicationType(vr::EVRApplicationType eType) {
    return eType == vr::VRApplication_OpenXRInstance || eType == vr::VRApplication_OpenXRScene ||
           eType == vr::VRApplication_OpenXROverlay;
}
