#pragma once

#include "tandril/initerror.h"
#include "vrcommon/paths/pathmanagerbase.h"
#include "vrcommon/properties/eventposter.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class CIPCPipe;

/// The path manager of every process but the server. It asks the server once for each path and
/// each handle; values go straight to the shared containers. For any thread.
class CPathManager_Client final : public CPathManagerBase {
public:
    /// Gives the pipe to the server, having connected it again if it was down.
    using ServerPipeSource = std::function<CIPCPipe&()>;

    CPathManager_Client(vr::IVRProperties& properties, ServerPipeSource getServerPipe,
                        EventPoster postEvent);

    /// Makes the root path container the parent of this process's own, which the server created
    /// when it accepted the connection. Handles learnt from an earlier server are forgotten.
    vr::EVRInitError InitClientPathContainer();

    /// Invalid until InitClientPathContainer.
    vr::PropertyContainerHandle_t GetClientPathContainer() const { return m_ulClientContainer; }

    vr::ETrackedPropertyError StringToHandle(vr::PathHandle_t* pulHandle,
                                             const char* pchPath) override;
    /// A handle that StringToHandle gave comes back in lower case.
    vr::ETrackedPropertyError HandleToString(vr::PathHandle_t ulHandle, char* pchBuffer,
                                             uint32_t unBufferSize, uint32_t* punSizeUsed) override;
    void PostPathEvent(vr::EVREventType eType, vr::PropertyContainerHandle_t ulContainer,
                       vr::PathHandle_t ulPath) override;

private:
    void Remember(vr::PathHandle_t ulHandle, const std::string& sPath);

    const ServerPipeSource m_getServerPipe;
    const EventPoster m_postEvent;
    std::atomic<vr::PropertyContainerHandle_t> m_ulClientContainer = 0;

    std::mutex m_cacheLock; ///< Never held across a request.
    std::unordered_map<std::string, vr::PathHandle_t> m_handlesByLowerPath;
    std::unordered_map<vr::PathHandle_t, std::string> m_pathsByHandle;
};
