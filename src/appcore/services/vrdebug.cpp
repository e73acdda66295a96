#include "appcore/services/vrdebug.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

using namespace vr;

EVRDebugError CVRDebug::EmitVrProfilerEvent(const char* pchMessage) {
    EtwWriteString(EmptyIfNull(pchMessage));
    return VRDebugError_None;
}

EVRDebugError CVRDebug::BeginVrProfilerEvent(ProfilerEventHandle_t* pulEvent) {
    if (!pulEvent)
        return VRDebugError_InvalidArgument;
    *pulEvent = GetNextProfilerEventId();
    EtwBeginEvent("CVRDebug::BeginVrProfilerEvent", VR_SOURCE_LOCATION, "appcore event");
    return VRDebugError_None;
}

EVRDebugError CVRDebug::FinishVrProfilerEvent(ProfilerEventHandle_t, const char* pchMessage) {
    EtwEndEvent("CVRDebug::FinishVrProfilerEvent", VR_SOURCE_LOCATION, EmptyIfNull(pchMessage));
    return VRDebugError_None;
}

uint32_t CVRDebug::DriverDebugRequest(TrackedDeviceIndex_t unDevice, const char* pchRequest,
                                      char* pchBuffer, uint32_t unBufferSize) {
    CVRMsg_DriverDebugRequest request;
    request.set_device_index(unDevice);
    request.set_request(EmptyIfNull(pchRequest));
    if (!pchBuffer || unBufferSize == 0) {
        m_connection.SendMessage<VRMsg_DriverDebugRequestAsync>(request);
        return 0;
    }

    const auto response = m_connection.SendMessageAndWait<VRMsg_DriverDebugRequest>(request);
    const std::string_view svText = response ? response->response() : std::string_view();
    SafeStrCopy({pchBuffer, unBufferSize}, svText);
    return static_cast<uint32_t>(svText.size()) + 1;
}
