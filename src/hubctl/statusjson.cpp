/*
 * Prints the status, and the compositor's statistics when there are some, as a JSON array. Connect
 * makes the connection and builds the fixed part of the status, and TakeSnapshot adds the changing
 * values to a copy of it. An init_error member in the status doubles as the mark that no
 * connection exists, and the code asks the runtime for nothing more when it is there. Both entry
 * points shut the connection down at the end, even when it failed.
 */
#include "hubctl/statusjson.h"

#include "hubctl/connection.h"
#include "vrcore/json.h"
#include "vrcore/thread.h"
#include "vrcore/version.h"

#include <cmath>

using namespace vr;

namespace {

// The suffix keeps the four groups apart in one flat object: "_loading" gives
// "dropped_frames_loading", and an empty suffix gives the totals.
void AddFrameCounts(Json::Value& object, const FrameCounts_t& counts, const std::string& sSuffix) {
    object["frame_presents" + sSuffix] = counts.unPresents;
    object["dropped_frames" + sSuffix] = counts.unDropped;
    object["reprojected_frames" + sSuffix] = counts.unReprojected;
}

/// Null unless the compositor has statistics of the scene application.
Json::Value GetCompositorStats() {
    const uint32_t unPid = VRApplications() ? VRApplications()->GetCurrentSceneProcessId() : 0;
    CumulativeStats_t stats{};
    if (unPid != 0 && SceneMixer())
        SceneMixer()->CopyCumulativeStats(&stats, sizeof(stats));
    // The statistics start zeroed, so a missing compositor leaves their process id at 0, which
    // cannot match. Statistics that belong to another process are dropped in the same way.
    if (unPid == 0 || stats.unPid != unPid)
        return {};

    char key[k_unMaxApplicationKeyLength] = "";
    VRApplications()->GetApplicationKeyForProcess(unPid, key, sizeof(key));
    // Gives 0 for a zero count, as before the first frame, instead of dividing by zero.
    const auto average = [](double flSum, double flCount) { return flCount ? flSum / flCount : 0; };

    Json::Value object;
    object["operation"] = "compositor_stats";
    object["key"] = key;
    AddFrameCounts(object, stats.total, "");
    AddFrameCounts(object, stats.onStartup, "_on_startup");
    AddFrameCounts(object, stats.whileLoading, "_loading");
    AddFrameCounts(object, stats.whileTimedOut, "_timed_out");
    object["loading"] = stats.unNumLoading;
    object["timed_out"] = stats.unNumTimedOut;
    object["frame_submits"] = stats.unNumFrameSubmits;
    object["average_comp_cpu_time_ms"] =
        average(stats.flSumCompositorCpuMs, stats.total.unPresents);
    object["average_comp_gpu_time_ms"] =
        average(stats.flSumCompositorGpuMs, stats.total.unPresents);
    // Submitted frames over the summed target seconds: 900 submits over 10 seconds give 90.
    object["average_target_fps"] = static_cast<uint32_t>(
        std::lround(average(stats.unNumFrameSubmits, stats.flSumTargetFrameSeconds)));
    object["average_application_cpu_time_ms"] =
        average(stats.flSumApplicationCpuMs, stats.unNumFrameSubmits);
    object["average_application_gpu_time_ms"] =
        average(stats.flSumApplicationGpuMs, stats.unNumFrameSubmits);
    return object;
}

/// The part of the status that does not change.
Json::Value Connect() {
    Json::Value status;
    status["operation"] = "status";
    std::string sVersion;
    int32_t nBuild = 0;
    const bool bInstalled = GetRuntimeVersionWithBuild(sVersion, &nBuild);
    if (bInstalled) {
        status["version_timestamp"] = static_cast<uint32_t>(nBuild);
        status["version"] = sVersion;
    }
    // VR_Init is not tried without an installation; that case gets its own error code. The member
    // is added only for a nonzero error, which is what IsConnected relies on.
    if (const EVRInitError eError =
            bInstalled ? VR_Init(VRApplication_Background) : VRInitError_Init_InstallationNotFound)
        status["init_error"] = static_cast<int32_t>(eError);
    return status;
}

bool IsConnected(const Json::Value& status) {
    return !JsonHasMember(status, "init_error");
}

// Takes the status by value, so the caller's copy stays as Connect made it and can be used for the
// next snapshot.
Json::Value TakeSnapshot(Json::Value status) {
    Json::Value snapshot(Json::arrayValue);
    if (IsConnected(status)) {
        status["activity_level"] = static_cast<int32_t>(
            VRSystem()->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd));
        if (Json::Value stats = GetCompositorStats(); !stats.isNull())
            snapshot.append(std::move(stats));
    }
    // The status goes last, so the array holds either the status alone or the statistics followed
    // by the status.
    snapshot.append(std::move(status));
    return snapshot;
}

} // namespace

void PrintStatus() {
    fputs(Json_ToStyledString(TakeSnapshot(Connect())).c_str(), stdout);
    VR_ShutdownInternal();
}

void PrintStatusUntilQuit() {
    // Connects once for the whole loop. The sleep is in the loop's step, so the first line appears
    // at once and leaving the loop does not wait.
    for (const Json::Value status = Connect();; ThreadSleep(1000)) {
        puts(Json_ToCompactString(TakeSnapshot(status)).c_str());
        // Tested after printing, so a failed connection still gives one line with its error. The
        // events are drained only when there is a connection.
        if (!IsConnected(status) || DrainEvents(VREvent_Quit))
            break;
    }
    VR_ShutdownInternal();
}
