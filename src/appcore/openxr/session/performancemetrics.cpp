/*
 * Backs the session's performance metrics switch and the single counter that can be read through
 * it, the GPU time of the last frame. Setting the state stores a flag on the session, and a
 * counter query is refused until that flag is on. The value comes from the scene mixer's frame
 * timing at the moment of the query, so nothing is accumulated here.
 */
#include "appcore/core/clientobjects.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "vrcommon/paths/lazypathhandle.h"

namespace {

// Constant-initialised, so it is usable whatever order other globals are set up in.
constinit CLazyPathHandle g_gpuFrameTime("/perfmetrics_meta/app/gpu_frametime");

// The null test comes first because the structure check has to read the type member. The function
// name only serves the message, so that setter and getter can share this.
XrResult CheckState(const XrPerformanceMetricsStateMETA* pState, const char* pchFunction) {
    if (!pState)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "%s was passed a null state pointer.",
                         pchFunction);
    if (!IsValidStructure(pState))
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "%s was passed state struct with the wrong type member.", pchFunction);
    return XR_SUCCESS;
}

} // namespace

XrResult qxr_xrEnumeratePerformanceMetricsCounterPathsMETA(XrInstance hInstance,
                                                           uint32_t unCapacity, uint32_t* punCount,
                                                           XrPath* pulPaths) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // The temporary array lives until the full expression ends, which is long enough for the copy.
    return Enumerate(std::array{g_gpuFrameTime.Get()}, unCapacity, punCount, pulPaths);
}

XrResult qxr_xrSetPerformanceMetricsStateMETA(XrSession hSession,
                                              const XrPerformanceMetricsStateMETA* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_TRY(CheckState(pState, "xrSetPerformanceMetricsStateMETA"));
    // An XrBool32 becomes a bool here: any nonzero value switches the metrics on and is read back
    // as 1.
    session.m_bPerformanceMetricsEnabled = pState->enabled;
    return XR_SUCCESS;
}

XrResult qxr_xrGetPerformanceMetricsStateMETA(XrSession hSession,
                                              XrPerformanceMetricsStateMETA* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_TRY(CheckState(pState, "xrGetPerformanceMetricsStateMETA"));
    pState->enabled = session.m_bPerformanceMetricsEnabled;
    return XR_SUCCESS;
}

XrResult qxr_xrQueryPerformanceMetricsCounterMETA(XrSession hSession, XrPath ulCounter,
                                                  XrPerformanceMetricsCounterMETA* pCounter) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // Tested before the pointer, so a session with metrics off fails here whatever else was
    // passed.
    QXR_VALIDATE(session.m_bPerformanceMetricsEnabled);
    if (!pCounter)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "XrQueryPerformanceMetricsCounterMETA was passed a null counter pointer.");
    if (!IsValidStructure(pCounter))
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "XrQueryPerformanceMetricsCounterMETA was passed a counter struct with "
                         "the wrong type member.");
    if (ulCounter != g_gpuFrameTime.Get()) {
        // Starts empty, so the message has a valid string even if the lookup writes nothing.
        std::string sCounter;
        session.GetInstance().PathToString(ulCounter, sCounter);
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "QueryPerformanceMetricsCounterMETA was passed a known path but has no "
                         "logic to handle it (%s)",
                         sCounter.c_str());
    }

    // Zeroed because the result of the timing call is not looked at: if it writes nothing, the sum
    // stays 0.
    std::array<float, 2> gpuMs{};
    CQxrInstance::GetClientObjects().sceneMixer.GetFrames().GetLastGpuFrameTiming(gpuMs);
    // Two parts make up the frame: 4.5 and 1.25 give 5.75 ms.
    pCounter->floatValue = gpuMs[0] + gpuMs[1];
    pCounter->counterUnit = XR_PERFORMANCE_METRICS_COUNTER_UNIT_MILLISECONDS_META;
    // A sum of 0 counts as no measurement. The call still succeeds, but with no flags set, so the
    // application must look at the flags before it uses the value.
    pCounter->counterFlags = pCounter->floatValue == 0
                                 ? 0
                                 : XR_PERFORMANCE_METRICS_COUNTER_ANY_VALUE_VALID_BIT_META |
                                       XR_PERFORMANCE_METRICS_COUNTER_FLOAT_VALUE_VALID_BIT_META;
    return XR_SUCCESS;
}
