#include "vrcommon/paths/pathmanagerclient.h"

#include "generated_proto/vr_path_messages.pb.h"
#include "os/process.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {
constexpr uint32_t k_unRequestTimeoutMs = k_unClientRequestTimeoutMs;
}

CPathManager_Client::CPathManager_Client(IVRProperties& properties, ServerPipeSource getServerPipe,
                                         EventPoster postEvent)
    : CPathManagerBase(properties), m_getServerPipe(std::move(getServerPipe)),
      m_postEvent(std::move(postEvent)) {}

EVRInitError CPathManager_Client::InitClientPathContainer() {
    {
        const std::scoped_lock lock(m_cacheLock);
        m_handlesByLowerPath.clear();
        m_pathsByHandle.clear();
    }
    CLazyPathHandle::ForgetAll();

    m_ulClientContainer =
        MakeContainerHandle(ContainerKind_ClientConnection, os::GetCurrentProcessId());
    if (CPropertyAccessor(&m_properties)
            .SetUint64Property(m_ulClientContainer, Prop_ParentContainer, k_ulRootPathContainer)) {
        LogInfo("Unable to set parent container on the client path container\n");
        return VRInitError_Init_Internal;
    }
    return VRInitError_None;
}

void CPathManager_Client::Remember(PathHandle_t ulHandle, const std::string& sPath) {
    const std::scoped_lock lock(m_cacheLock);
    m_handlesByLowerPath[StringToLower(sPath)] = ulHandle;
    m_pathsByHandle[ulHandle] = sPath;
}

ETrackedPropertyError CPathManager_Client::StringToHandle(PathHandle_t* pulHandle,
                                                          const char* pchPath) {
    if (!pulHandle || !pchPath)
        return TrackedProp_InvalidOperation;
    const std::string sLower = StringToLower(pchPath);
    {
        const std::scoped_lock lock(m_cacheLock);
        const auto found = m_handlesByLowerPath.find(sLower);
        if (found != m_handlesByLowerPath.end()) {
            *pulHandle = found->second;
            return TrackedProp_Success;
        }
    }

    CVRMsg_Path_StringToHandle request;
    request.set_path(pchPath);
    const auto response =
        SendRequest<VRMsg_Path_StringToHandle>(m_getServerPipe(), request, k_unRequestTimeoutMs);
    if (!response)
        return TrackedProp_CouldNotContactServer;
    *pulHandle = response->handle();
    if (response->error() == TrackedProp_Success)
        Remember(response->handle(), sLower);
    return static_cast<ETrackedPropertyError>(response->error());
}

ETrackedPropertyError CPathManager_Client::HandleToString(PathHandle_t ulHandle, char* pchBuffer,
                                                          uint32_t unBufferSize,
                                                          uint32_t* punSizeUsed) {
    {
        const std::scoped_lock lock(m_cacheLock);
        if (const auto found = m_pathsByHandle.find(ulHandle); found != m_pathsByHandle.end())
            return CopyPathText(found->second, pchBuffer, unBufferSize, punSizeUsed);
    }

    CVRMsg_Path_HandleToString request;
    request.set_handle(ulHandle);
    const auto response =
        SendRequest<VRMsg_Path_HandleToString>(m_getServerPipe(), request, k_unRequestTimeoutMs);
    if (!response)
        return TrackedProp_CouldNotContactServer;
    if (response->error() != TrackedProp_Success)
        return static_cast<ETrackedPropertyError>(response->error());
    Remember(ulHandle, response->path());
    return CopyPathText(response->path(), pchBuffer, unBufferSize, punSizeUsed);
}

void CPathManager_Client::PostPathEvent(EVREventType eType, PropertyContainerHandle_t ulContainer,
                                        PathHandle_t ulPath) {
    if (m_postEvent)
        m_postEvent(MakePathEvent(eType, k_unTrackedDeviceIndex_Hmd, ulContainer, ulPath));
}
