/*
 * Gets the shared handle of a gpu resource, and opens such handles again as textures or buffers on
 * a given device. Failures to get a handle are logged here, while the open functions report theirs
 * only by the return value.
 */
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"

#include "vrcore/log.h"

DXGISharedHandle_t GetDXGISharedHandle(gpu::IObject* pResource) {
    if (!pResource) {
        LogWithLevel(LogLevel_Error, "%s: invalid resource", __func__);
        return {};
    }
    const auto* pShared = dynamic_cast<gpu::IResource*>(pResource);
    if (!pShared) {
        LogWithLevel(LogLevel_Error, "%s: failed to query resource interface", __func__);
        return {};
    }
    if (pShared->GetSharedHandle() == 0) {
        LogWithLevel(LogLevel_Error, "%s: failed to get shared handle", __func__);
        return {};
    }

    // Only a texture can be reported as NT; a buffer fails this cast and counts as legacy.
    const auto* pTexture = dynamic_cast<const gpu::ITexture*>(pShared);
    const bool bNT = pTexture && (pTexture->GetDesc().unMiscFlags & gpu::Misc_SharedNTHandle);
    return {pShared->GetSharedHandle(), bNT ? SharedHandleKind_NT : SharedHandleKind_Legacy};
}

bool OpenSharedResourceHandle(gpu::IDevice& device, uint64_t ulSharedHandle,
                              gpu::CRef<gpu::ITexture>& pTexture) {
    const auto hShared = static_cast<gpu::SharedHandle_t>(ulSharedHandle);
    // The caller's reference is replaced in either case, so a failure leaves it null rather than
    // on an earlier texture.
    pTexture = hShared ? device.OpenSharedTexture(hShared) : nullptr;
    return bool(pTexture);
}

bool OpenSharedResourceHandle(gpu::IDevice& device, uint64_t ulSharedHandle,
                              gpu::CRef<gpu::IBuffer>& pBuffer) {
    const auto hShared = static_cast<gpu::SharedHandle_t>(ulSharedHandle);
    pBuffer = hShared ? device.OpenSharedBuffer(hShared) : nullptr;
    return bool(pBuffer);
}
