/*
 * Turns a condition into the keys of its texts and into the short code shown beside them. Both
 * functions switch on the status error first and consult the init error, play-area state or event
 * only where that status calls for it. They are pure functions of their arguments; the question
 * whether a header text exists comes in as a callback.
 */
#include "statuspanel/window/statusalert/statusalertkeys.h"

#include "vrcommon/names/enumnames.h"

namespace {

// The status errors that the keys and codes tell apart.
constexpr int32_t k_nNoHeadset = -101;
constexpr int32_t k_nNoCompositor = -201;
constexpr int32_t k_nCompositorNotFullscreen = -202;
constexpr int32_t k_nCompositorNotRunning = -203;
constexpr int32_t k_nCompositorTooManyRunning = -204;
constexpr int32_t k_nChaperoneError = -401;
constexpr int32_t k_nFarspireEvent = -601;
constexpr int32_t k_nServiceNotInstalled = -701;

/// Errors of the connection to the server, which share one header.
constexpr int32_t k_nFirstConnectionError = 301;
constexpr int32_t k_nLastConnectionError = 308;
constexpr int32_t k_nCompositorUnavailable = 436;
constexpr char k_pchServiceKey[] = "LumetraServiceNeedsInstallation";

StatusAlertKeys_t Same(const QString& sKey) {
    return {sKey, sKey, sKey};
}

} // namespace

// Usually one name serves all three keys. Only a missing headset with an init error from 301 to
// 308 splits them: 303 keeps its own description but takes the header and actions of the general
// failure.
StatusAlertKeys_t ChooseStatusAlertKeys(const StatusAlertCondition_t& condition,
                                        const HasHeaderText_t& hasHeaderText) {
    switch (condition.nStatusError) {
    case k_nServiceNotInstalled:
        return Same(k_pchServiceKey);
    case k_nNoHeadset:
        if (condition.nInitError >= k_nFirstConnectionError &&
            condition.nInitError <= k_nLastConnectionError) {
            // The connection's errors share the header and actions of its general failure.
            const QString sFailed = EVRInitErrorToString(vr::VRInitError_IPC_Failed);
            return {sFailed, condition.sInitErrorName, sFailed};
        }
        return Same(condition.sInitErrorName);
    case k_nChaperoneError:
        return Same(condition.sChaperoneStateName);
    case k_nFarspireEvent:
        return Same(condition.sFarspireEventName);
    case k_nNoCompositor:
        // This error keeps its own name even if no header text exists for it; other init errors
        // fall back to the status error's name in that case.
        if (condition.nInitError == k_nCompositorUnavailable)
            return Same(condition.sInitErrorName);
        if (condition.nInitError == 0)
            return Same(condition.sStatusErrorName);
        return Same(hasHeaderText(condition.sInitErrorName) ? condition.sInitErrorName
                                                            : condition.sStatusErrorName);
    default:
        return Same(condition.sStatusErrorName);
    }
}

// Play-area state 201 gives "(C201)". For -201, init error 436 gives "(436)" and init error 0
// gives "(-201)".
QString FormatStatusAlertErrorCode(const StatusAlertCondition_t& condition) {
    const auto code = [](int32_t nCode) { return QString("(%1)").arg(nCode); };
    switch (condition.nStatusError) {
    case k_nChaperoneError:
        return QString("(C%1)").arg(condition.nChaperoneState);
    case k_nFarspireEvent:
        return code(condition.nFarspireEvent);
    case k_nNoCompositor:
        return code(condition.nInitError != 0 ? condition.nInitError : condition.nStatusError);
    // These three show their own code even when an init error is present.
    case k_nCompositorTooManyRunning:
    case k_nCompositorNotRunning:
    case k_nCompositorNotFullscreen:
        return code(condition.nStatusError);
    default:
        if (condition.nInitError != 0)
            return code(condition.nInitError);
        if (condition.nStatusError == 0 || condition.nStatusError == k_nServiceNotInstalled)
            return QString();
        return code(condition.nStatusError);
    }
}

// Matches by prefix and without regard to case. A missing headset with init error 0 ends up here,
// since its header key is that error's name.
bool IsInvalidStatusAlertKey(const QString& sHeaderKey) {
    return sHeaderKey.startsWith(QLatin1String(EVRInitErrorToString(vr::VRInitError_None)),
                                 Qt::CaseInsensitive);
}
