/*
 * Wraps the OpenXR calls with which a test acts as an application. The constructor makes the
 * instance and asks for the system; CreateSession needs both, and actions and spaces need the
 * session. Creating and beginning a session return their result for the test to judge, while the
 * helpers throw through CheckXr. Polled events gather in one queue, from which TakeEvents removes
 * those of one type, and the latest session state is kept apart from it.
 */
#include "support/openxr/xrapplication.h"

#include "os/clock.h"

namespace support {

// XR_FAILED holds for negative results only, so qualified successes such as
// XR_SESSION_LOSS_PENDING pass without a throw.
void CheckXr(XrResult eResult, const char* pchCall) {
    if (XR_FAILED(eResult))
        throw std::runtime_error(std::string(pchCall) + " gave " + std::to_string(eResult));
}

XrResult CXrApplication::CreateInstance(const std::vector<const char*>& extensions,
                                        XrInstance& instance, XrVersion ulVersion) {
    // Must come before xrCreateInstance, as the loader reads the variable to choose its runtime; a
    // value already set is overwritten.
    setenv("XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json").c_str(), true);
    const auto info = Typed<XrInstanceCreateInfo>(
        {.applicationInfo = {.applicationName = "test", .apiVersion = ulVersion},
         .enabledExtensionCount = uint32_t(extensions.size()),
         .enabledExtensionNames = extensions.data()});
    return xrCreateInstance(&info, &instance);
}

CXrApplication::CXrApplication(std::vector<const char*> extensions) {
    extensions.push_back(XR_MND_HEADLESS_EXTENSION_NAME);
    XR_CHECK(CreateInstance(extensions, instance));
    const auto info = Typed<XrSystemGetInfo>({.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY});
    xrGetSystem(instance, &info, &system);
}

XrResult CXrApplication::CreateSession(const void* pGraphicsBinding) {
    const auto info = Typed<XrSessionCreateInfo>({.next = pGraphicsBinding, .systemId = system});
    return xrCreateSession(instance, &info, &session);
}

XrResult CXrApplication::BeginSession() {
    const auto info = Typed<XrSessionBeginInfo>({.primaryViewConfigurationType = k_eStereo});
    return xrBeginSession(session, &info);
}

// Call it once per session, after CreateSession: OpenXR lets a session attach action sets a single
// time, and refuses suggested bindings after that, so the suggestion comes before the attachment.
CXrApplication::SingleAction_t CXrApplication::AttachSingleAction(XrActionType eType,
                                                                  const char* pchBinding,
                                                                  const char* pchProfile) {
    SingleAction_t single;
    const auto setInfo = Typed<XrActionSetCreateInfo>(
        {.actionSetName = "single", .localizedActionSetName = "Single"});
    XR_CHECK(xrCreateActionSet(instance, &setInfo, &single.active.actionSet));
    const auto actionInfo = Typed<XrActionCreateInfo>(
        {.actionName = "action", .actionType = eType, .localizedActionName = "Action"});
    XR_CHECK(xrCreateAction(single.active.actionSet, &actionInfo, &single.action));
    const XrActionSuggestedBinding binding{.action = single.action, .binding = Path(pchBinding)};
    const auto suggestion =
        Typed<XrInteractionProfileSuggestedBinding>({.interactionProfile = Path(pchProfile),
                                                     .countSuggestedBindings = 1,
                                                     .suggestedBindings = &binding});
    XR_CHECK(xrSuggestInteractionProfileBindings(instance, &suggestion));
    const auto attach = Typed<XrSessionActionSetsAttachInfo>(
        {.countActionSets = 1, .actionSets = &single.active.actionSet});
    XR_CHECK(xrAttachSessionActionSets(session, &attach));
    return single;
}

// The result has to be cast to the function's real type before a call, as XR_FUNCTION does.
PFN_xrVoidFunction CXrApplication::GetFunction(const char* pchName) const {
    PFN_xrVoidFunction pfnFunction = nullptr;
    CheckXr(xrGetInstanceProcAddr(instance, pchName, &pfnFunction), pchName);
    return pfnFunction;
}

XrPath CXrApplication::Path(const std::string& sPath) const {
    XrPath ulPath;
    CheckXr(xrStringToPath(instance, sPath.c_str(), &ulPath), sPath.c_str());
    return ulPath;
}

// The space isn't kept here; unless the caller destroys it, it goes with its session.
XrSpace CXrApplication::CreateSpace(XrReferenceSpaceType eType, const XrPosef& pose) const {
    const auto info = Typed<XrReferenceSpaceCreateInfo>(
        {.referenceSpaceType = eType, .poseInReferenceSpace = pose});
    XrSpace space;
    XR_CHECK(xrCreateReferenceSpace(session, &info, &space));
    return space;
}

// Hands on the ticks unconverted, so it relies on the runtime counting XrTime by the same clock.
XrTime CXrApplication::Now() {
    return os::GetTicks();
}

void CXrApplication::PollEvents() {
    // Each round starts with a fresh buffer, because xrPollEvent overwrites the type that it
    // expects to find set. XR_EVENT_UNAVAILABLE is a success code too, hence the comparison with
    // XR_SUCCESS.
    for (auto buffer = Typed<XrEventDataBuffer>(); xrPollEvent(instance, &buffer) == XR_SUCCESS;
         buffer = Typed<XrEventDataBuffer>()) {
        m_events.push_back(buffer);
        if (buffer.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
            std::memcpy(&m_eState,
                        reinterpret_cast<std::byte*>(&buffer) +
                            offsetof(XrEventDataSessionStateChanged, state),
                        sizeof(m_eState));
    }
}

// Oldest first, and each once: a second call without new events gives an empty list.
std::vector<XrSessionState> CXrApplication::TakeStates() {
    std::vector<XrSessionState> states;
    for (const XrEventDataSessionStateChanged& event : TakeEvents<XrEventDataSessionStateChanged>())
        states.push_back(event.state);
    return states;
}

// Leaves the events queued, so TakeStates still reports them afterwards.
XrSessionState CXrApplication::GetState() {
    PollEvents();
    return m_eState;
}

} // namespace support
