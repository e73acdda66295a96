#include "hubctl/debugrequests.h"

#include "hubctl/connection.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

using namespace vr;

namespace {

Json::Value MakeCall(const char* pchMethod, const char* pchParameter = nullptr,
                     const std::string& sValue = {}) {
    Json::Value call;
    call["method"] = pchMethod;
    if (pchParameter)
        call["params"][pchParameter] = sValue;
    return call;
}

Outcome Ask(TrackedDeviceIndex_t unDevice, const std::string& sRequest) {
    char response[32768] = "";
    VRDebug()->DriverDebugRequest(unDevice, sRequest.c_str(), response, sizeof(response));
    printf("response: %s\n", response);
    return 0;
}

Outcome Ask(TrackedDeviceIndex_t unDevice, const char* pchPrefix, Json::Value call) {
    call["id"] = "hubctl";
    return Ask(unDevice, pchPrefix + Json_ToCompactString(call) + "\n");
}

} // namespace

Outcome SendDebugRequest(const Options_t& options) {
    if (options.bWaitForReply)
        return Ask(options.unDevice, options.sDebugRequest);
    VRDebug()->DriverDebugRequest(options.unDevice, options.sDebugRequest.c_str(), nullptr, 0);
    return 0;
}

Outcome Replay(const Options_t& options) {
    const std::string sFile = MakeAbsolutePath(options.sReplayFile, GetWorkingDirectory());
    return Ask(DeviceOr(options.unDevice, FindFirstController()),
               "farspiredriver:", MakeCall("play", "filename", sFile));
}

Outcome SendTrackingDebugMessage(const Options_t& options) {
    return Ask(
        DeviceOr(options.unDevice, DeviceOr(FindFirstPlaybackDevice(), k_unTrackedDeviceIndex_Hmd)),
        "farspire:", MakeCall("compositordebug", "message", options.sTrackingDebugMessage));
}

Outcome Rewind(const Options_t& options) {
    return Ask(DeviceOr(options.unDevice, FindFirstPlaybackDevice()),
               "farspiredriver:", MakeCall("rewind"));
}

std::string MakeStartCaptureRequest(const std::optional<std::string>& sPath) {
    const std::string sFile = sPath.value_or(JoinPath(PathRegistry_GetLogPath(), "trl.pcap"));
    return "trlserver:" + Json_ToStyledString(MakeCall("startcapture", "path", sFile));
}

std::string MakeStopCaptureRequest() {
    return "trlserver:" + Json_ToStyledString(MakeCall("stopcapture"));
}

std::string MakeStartRecordingRequest(const std::string& sOutputPath) {
    return "farspire:" + Json_ToStyledString(MakeCall("record", "output_path", sOutputPath));
}

std::string MakeStopRecordingRequest() {
    return "farspire:" + Json_ToStyledString(MakeCall("stoprecord"));
}
