/*
 * Turns calls for shared images, buffers, semaphores and DMA-BUF lists into request messages to
 * the compositor, sent over one pipe. Each call fills a request, waits a limited time for the
 * response and reduces the outcome to a boolean plus output parameters. Creation calls share
 * RequestNewResource, and the two list queries share HandOutList. No state is kept here besides
 * the pipe, so handles are the caller's to track.
 */
#include "vrcommon/ipcresources/ipcresourcemanager.h"

#include "generated_proto/vr_compositor_messages.pb.h"
#include "vrcore/ipc/requests.h"

#include <algorithm>
#include <cinttypes>

namespace {

// Passed with each request, so a call can hold up its thread for about a second if the compositor
// doesn't answer.
constexpr uint32_t k_unTimeoutMs = 1000;

// The message type selects the matching request and response types, so a mismatched request
// doesn't compile.
template <VRMsgType eType>
bool RequestNewResource(CIPCPipe& pipe, const RequestOf<eType>& request,
                        vr::SharedTextureHandle_t* pulHandle) {
    // Nobody could release a resource whose handle has nowhere to go.
    if (!pulHandle)
        return false;
    const auto response = SendRequest<eType>(pipe, request, k_unTimeoutMs);
    // The caller's handle is written only when a response came; after a failure it keeps its old
    // value.
    if (response)
        *pulHandle = response->shared_handle();
    return response.has_value();
}

/// Without an array, only counts.
template <class Value>
bool HandOutList(const google::protobuf::RepeatedField<Value>& values, const char* pchWhat,
                 Value* pValues, uint32_t unRoom, uint32_t& unCount) {
    // An empty list counts as a failure. unCount isn't touched, so it keeps the 0 that the callers
    // below have put there.
    if (values.empty()) {
        LogWithLevel(LogLevel_Error, "Got 0 %s from VRMsg_CompositorImportDmaBuf.", pchWhat);
        return false;
    }
    // With 5 values and room for 3, the first 3 are copied and the count becomes 3, with no sign
    // that some were left out. Without an array the count is 5, so a caller can ask for the size
    // first and fetch the values with a second call.
    unCount = values.size();
    if (pValues) {
        unCount = std::min(unCount, unRoom);
        std::copy_n(values.begin(), unCount, pValues);
    }
    return true;
}

} // namespace

bool CVRIPCResourceManagerBase::NewSharedImage(uint32_t unFormat, uint32_t unWidth,
                                               uint32_t unHeight, bool bRenderable, bool bMappable,
                                               bool bComputeAccess, uint32_t unMipLevels,
                                               uint32_t unArrayLayers, uint32_t unExtraCreateFlags,
                                               uint32_t unExtraUsageFlags,
                                               vr::SharedTextureHandle_t* pulHandle) {
    CVRMsg_CompositorNewSharedImage request;
    request.set_format(unFormat);
    request.set_width(unWidth);
    request.set_height(unHeight);
    request.set_renderable(bRenderable);
    request.set_mappable(bMappable);
    request.set_compute_access(bComputeAccess);
    request.set_mip_levels(unMipLevels);
    request.set_array_layers(unArrayLayers);
    request.set_extra_create_flags(unExtraCreateFlags);
    request.set_extra_usage_flags(unExtraUsageFlags);
    // A null pulHandle also ends in the log line below, though nothing was sent.
    if (RequestNewResource<VRMsg_CompositorNewSharedImage>(m_compositorPipe, request, pulHandle))
        return true;
    LogInfo("Failed to allocate new SceneMixer image: format=%u dimensions=%ux%u\n", unFormat,
            unWidth, unHeight);
    return false;
}

bool CVRIPCResourceManagerBase::NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                                                vr::SharedTextureHandle_t* pulHandle) {
    CVRMsg_CompositorNewSharedBuffer request;
    request.set_size(unSize);
    request.set_usage(unUsage);
    return RequestNewResource<VRMsg_CompositorNewSharedBuffer>(m_compositorPipe, request,
                                                               pulHandle);
}

bool CVRIPCResourceManagerBase::NewSharedSemaphore(bool bCounting,
                                                   vr::SharedTextureHandle_t* pulHandle) {
    CVRMsg_CompositorNewSharedSemaphore request;
    request.set_counting(bCounting);
    if (RequestNewResource<VRMsg_CompositorNewSharedSemaphore>(m_compositorPipe, request,
                                                               pulHandle))
        return true;
    LogInfo("Failed to allocate new SceneMixer semaphore\n");
    return false;
}

bool CVRIPCResourceManagerBase::RefSharedResource(vr::SharedTextureHandle_t ulHandle,
                                                  uint64_t* pulIpcHandle) {
    CVRMsg_CompositorRefSharedResource request;
    request.set_shared_handle(ulHandle);
    // The compositor is asked for an IPC handle only if the caller has somewhere to put it. With
    // null, the call just takes a reference.
    request.set_want_ipc_handle(pulIpcHandle != nullptr);
    const auto response =
        SendRequest<VRMsg_CompositorRefSharedResource>(m_compositorPipe, request, k_unTimeoutMs);
    if (!response) {
        LogInfo("Failed to ref SceneMixer resource 0x%" PRIx64 "\n", ulHandle);
        return false;
    }
    // Reached only with a response, so a failed call leaves *pulIpcHandle as it was.
    if (pulIpcHandle)
        *pulIpcHandle = response->ipc_handle();
    return true;
}

bool CVRIPCResourceManagerBase::UnrefSharedResource(vr::SharedTextureHandle_t ulHandle) {
    CVRMsg_CompositorUnrefSharedResource request;
    request.set_shared_handle(ulHandle);
    // Only the arrival of a response is checked; its content isn't read.
    if (SendRequest<VRMsg_CompositorUnrefSharedResource>(m_compositorPipe, request, k_unTimeoutMs))
        return true;
    LogInfo("Failed to unref SceneMixer resource 0x%" PRIx64 "\n", ulHandle);
    return false;
}

bool CVRIPCResourceManagerBase::GetDmabufFormats(uint32_t* punCount, uint32_t* punFormats) {
    if (!punCount) {
        LogWithLevel(LogLevel_Error, "pOutFormatCount MUST not be NULL.");
        return false;
    }
    // *punCount carries the array's room in and the count out. Zeroing it at once means that the
    // failures below report 0. It is read even without an array, so the caller must initialise it
    // in both cases.
    const uint32_t unRoom = std::exchange(*punCount, 0);
    const auto response =
        SendRequest<VRMsg_CompositorGetDmabufFormats>(m_compositorPipe, {}, k_unTimeoutMs);
    if (!response) {
        LogWithLevel(LogLevel_Error, "Failed to supported dmabuf formats.");
        return false;
    }
    return HandOutList(response->formats(), "formats", punFormats, unRoom, *punCount);
}

bool CVRIPCResourceManagerBase::GetDmabufModifiers(uint32_t unApplicationType, uint32_t unFormat,
                                                   uint32_t* punCount, uint64_t* pulModifiers) {
    if (!punCount) {
        LogWithLevel(LogLevel_Error, "pOutModifierCount MUST not be NULL.");
        return false;
    }
    const uint32_t unRoom = std::exchange(*punCount, 0);
    CVRMsg_CompositorGetDmabufModifiers request;
    // The message's fields have only numbered names, so this order is what tells the two values
    // apart: application type first, format second. Both are plain integers, and swapping them
    // would still compile.
    request.set_attribute_1(unApplicationType);
    request.set_attribute_2(unFormat);
    const auto response =
        SendRequest<VRMsg_CompositorGetDmabufModifiers>(m_compositorPipe, request, k_unTimeoutMs);
    if (!response) {
        LogWithLevel(LogLevel_Error, "Failed to get DMA-BUF modifiers.");
        return false;
    }
    // *punCount is passed by reference, so HandOutList writes the final count directly into the
    // caller's variable.
    return HandOutList(response->modifiers(), "modifiers", pulModifiers, unRoom, *punCount);
}
