/*
 * Checks the application's labels and passes them on as the beginning or end of a trace event, or
 * as a single string.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "vrcore/tracing.h"

// An application's own scopes and marks in the system's trace.

XrResult qxr_xrBeginTimingUtilsLabelKESTRUM(const XrTimingUtilsLabelInfoKESTRUM* pLabel,
                                            uint64_t* pulId) {
    // A label that opens a scope must come with id 0, since the id is handed back through pulId.
    QXR_VALIDATE(pLabel && pLabel->labelName && pLabel->labelId == 0 && pulId);
    *pulId = GetNextProfilerEventId();
    EtwBeginEvent(pLabel->labelName, VR_SOURCE_LOCATION, "");
    return XR_SUCCESS;
}

XrResult qxr_xrEndTimingUtilsLabelKESTRUM(const XrTimingUtilsLabelInfoKESTRUM* pLabel) {
    // Ending takes a label with a nonzero id, the reverse of the other two calls.
    QXR_VALIDATE(pLabel && pLabel->labelName && pLabel->labelId != 0);
    EtwEndEvent(pLabel->labelName, VR_SOURCE_LOCATION, "");
    return XR_SUCCESS;
}

XrResult qxr_xrInsertTimingUtilsLabelKESTRUM(const XrTimingUtilsLabelInfoKESTRUM* pLabel) {
    QXR_VALIDATE(pLabel && pLabel->labelName && pLabel->labelId == 0);
    EtwWriteString(pLabel->labelName);
    return XR_SUCCESS;
}
