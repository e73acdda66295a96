/*
 * Checks the results of the runtime's OpenXR commands against a table of what the standard allows
 * for each. The table and the first test's list of calls are both generated from
 * commandresults.inc, by defining QXR_COMMAND_RESULTS differently before each include. The fixture
 * builds a running headless session with its objects, then asks the runtime directly for its
 * function lookup. One test sweeps the commands with empty arguments and accepts any listed
 * result; the other provokes chosen failures and demands an exact one. Both share the fixture's
 * objects within a test, so a call must not destroy or change what later calls depend on.
 */
#include "support/openxr/xrapplication.h"

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

using namespace support;
using namespace testing;

namespace {

/// What OpenXR lets each command return.
const std::map<std::string, std::vector<XrResult>> k_commandResults = {
#define QXR_COMMAND_RESULTS(name, ...) {#name, {__VA_ARGS__}},
#include "commandresults.inc"
#undef QXR_COMMAND_RESULTS
};

/// An application with a running session and one object of each kind that it can make headless,
/// which calls the runtime without the loader between them.
class XrResults : public RunningSystem {
protected:
    // The order matters: the session needs the instance, the space and the tracker need the
    // session, and the action needs its set. The negotiation comes last because it expects the
    // runtime library to be loaded already, which creating the application brings about.
    void SetUp() override {
        RunningSystem::SetUp();
        // A command of an extension that is not enabled here may be looked up as null, and the
        // sweep then skips it. Removing a name therefore shrinks what is tested without a failure
        // of its own.
        m_app.emplace(std::vector{"XR_KHR_convert_timespec_time", "XR_KHR_visibility_mask",
                                  "XR_EXT_hand_tracking", "XR_EXT_hand_tracking_data_source",
                                  "XR_KHR_vulkan_enable", "XR_KHR_vulkan_enable2",
                                  "XR_KHR_opengl_enable", "XR_FB_display_refresh_rate",
                                  "XR_HTCX_vive_tracker_interaction"});
        XR_CHECK(m_app->CreateSession());
        XR_CHECK(m_app->BeginSession());
        m_space = m_app->CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL);
        // The name "set" is used again by the duplicate name case below, which depends on this set
        // staying alive. The set is never attached to the session, and two other cases depend on
        // that.
        const auto setInfo =
            Typed<XrActionSetCreateInfo>({.actionSetName = "set", .localizedActionSetName = "Set"});
        XR_CHECK(xrCreateActionSet(m_app->instance, &setInfo, &m_actionSet));
        const auto actionInfo =
            Typed<XrActionCreateInfo>({.actionName = "press",
                                       .actionType = XR_ACTION_TYPE_BOOLEAN_INPUT,
                                       .localizedActionName = "Press"});
        XR_CHECK(xrCreateAction(m_actionSet, &actionInfo, &m_action));
        // The joint set is left at zero, which is XR_HAND_JOINT_SET_DEFAULT_EXT.
        const auto trackerInfo = Typed<XrHandTrackerCreateInfoEXT>({.hand = XR_HAND_LEFT_EXT});
        XR_CHECK(Runtime<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT")(
            m_app->session, &trackerInfo, &m_handTracker));
        m_pfnGetProcAddr = NegotiateWithRuntime();
    }

    /// The runtime's own answer to xrGetInstanceProcAddr, as the loader hears it. The loader gives
    /// the application the runtime's handles as they are.
    static PFN_xrGetInstanceProcAddr NegotiateWithRuntime() {
        // RTLD_NOLOAD makes dlopen succeed only if the library is already in the process, so the
        // test talks to the instance of the runtime that the loader uses and not to a fresh one
        // with no knowledge of the handles.
        void* pLibrary =
            dlopen(RuntimePath("bin/linux64/appcore_x64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_TRUE(pLibrary) << dlerror();
        const auto pfnNegotiate = reinterpret_cast<PFN_xrNegotiateLoaderRuntimeInterface>(
            dlsym(pLibrary, "xrNegotiateLoaderRuntimeInterface"));
        // The ranges tell the runtime which versions its caller accepts: loader interface 1 alone,
        // and API 1.0 with any patch number up to 0x3ff. The runtime picks from these and fills in
        // the request.
        XrNegotiateLoaderInfo loader{.structType = XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
                                     .structVersion = XR_LOADER_INFO_STRUCT_VERSION,
                                     .structSize = sizeof(XrNegotiateLoaderInfo),
                                     .minInterfaceVersion = 1,
                                     .maxInterfaceVersion = 1,
                                     .minApiVersion = XR_MAKE_VERSION(1, 0, 0),
                                     .maxApiVersion = XR_MAKE_VERSION(1, 0, 0x3ff)};
        XrNegotiateRuntimeRequest request{.structType = XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
                                          .structVersion = XR_RUNTIME_INFO_STRUCT_VERSION,
                                          .structSize = sizeof(XrNegotiateRuntimeRequest)};
        EXPECT_EQ(pfnNegotiate(&loader, &request), XR_SUCCESS);
        // This gives back the reference that dlopen took. The function pointer outlives it because
        // the loader still holds the library for the application's instance.
        dlclose(pLibrary);
        return request.getInstanceProcAddr;
    }

    // Unlike Find, this goes through the application's own lookup. The caller names the function
    // type, and nothing checks that it fits the name.
    template <class Function>
    Function Runtime(const char* pchName) {
        return reinterpret_cast<Function>(m_app->GetFunction(pchName));
    }

    /// Null where the runtime does not offer it to this application.
    PFN_xrVoidFunction Find(const std::string& sName) const {
        // A command that the runtime does not support is an accepted answer and leaves the pointer
        // null, so callers must test it. Any other error fails the test but does not stop it.
        PFN_xrVoidFunction pfnFunction = nullptr;
        const XrResult eResult = m_pfnGetProcAddr(m_app->instance, sName.c_str(), &pfnFunction);
        EXPECT_THAT(eResult, AnyOf(XR_SUCCESS, XR_ERROR_FUNCTION_UNSUPPORTED)) << sName;
        return pfnFunction;
    }

    // The fixture's object of each kind.
    XrInstance Live(XrInstance) const { return m_app->instance; }
    // Overload resolution picks the object by the type of the argument, whose value is ignored.
    // This works because OpenXR handles are distinct pointer types on 64-bit builds. A new
    // overload also makes CallWithNothing send live calls to the commands whose first argument has
    // that type.
    XrSession Live(XrSession) const { return m_app->session; }
    XrSpace Live(XrSpace) const { return m_space; }
    XrActionSet Live(XrActionSet) const { return m_actionSet; }
    XrAction Live(XrAction) const { return m_action; }
    XrHandTrackerEXT Live(XrHandTrackerEXT) const { return m_handTracker; }

    /// Every argument zero, null or false; and the first one of the fixture's objects when it is
    /// a handle of a kind that the fixture has. Empty when there is no such call to make.
    template <class... Arguments>
    std::optional<XrResult> CallWithNothing(XrResult (*pfnCall)(Arguments...), bool bLive) const {
        // The empty braces value-initialize each element, so pointers and handles are null and
        // numbers are zero.
        std::tuple<Arguments...> arguments{};
        if (bLive) {
            // The requires expression asks at compile time whether a Live overload takes the first
            // argument. For a command that starts with, say, an XrSwapchain there is none, and the
            // live call is reported as impossible. The size check comes first, in an outer
            // condition of the same expression, for commands without arguments.
            if constexpr (sizeof...(Arguments) > 0 && requires { Live(std::get<0>(arguments)); }) {
                std::get<0>(arguments) = Live(std::get<0>(arguments));
            } else {
                return std::nullopt;
            }
        }
        return std::apply(pfnCall, arguments);
    }

    // Optional because the application can be made only after the base class has set up the
    // system.
    std::optional<CXrApplication> m_app;
    XrSpace m_space = XR_NULL_HANDLE;
    XrActionSet m_actionSet = XR_NULL_HANDLE;
    XrAction m_action = XR_NULL_HANDLE;
    XrHandTrackerEXT m_handTracker = XR_NULL_HANDLE;
    PFN_xrGetInstanceProcAddr m_pfnGetProcAddr = nullptr;
};

/// What OpenXR lists for the command, by name.
AssertionResult IsListedFor(const std::string& sCommand, XrResult eResult, XrInstance hInstance) {
    // at() throws for a command that the table lacks, so a misspelt name in a case ends the test
    // instead of passing unnoticed.
    if (std::ranges::count(k_commandResults.at(sCommand), eResult) != 0)
        return AssertionSuccess();
    char rchName[XR_MAX_RESULT_STRING_SIZE] = {};
    xrResultToString(hInstance, eResult, rchName);
    return AssertionFailure() << sCommand << " may not return " << rchName;
}

// Each command once with nothing in its arguments, and once with an object of the right kind and
// nothing else, where the fixture has one. Destroying it would end the other commands' objects.
TEST_F(XrResults, ACallWithNothingInItGetsAResultThatItsCommandMayReturn) {
    // Counts the calls really made. If lookups began to return null, the checks would be skipped
    // silently; the minimum at the end turns that into a failure.
    size_t unCalled = 0;
    // The second argument is a null function pointer that serves only to carry the command's type
    // into the lambda, where decltype turns the untyped lookup result back into it.
    const auto Check = [&](const char* pchCommand, auto pfnType) {
        const auto pfnCall = reinterpret_cast<decltype(pfnType)>(Find(pchCommand));
        if (!pfnCall)
            return;
        for (const bool bLive : {false, true}) {
            // The null handle round still runs for these commands, as it destroys nothing.
            if (bLive && std::string_view(pchCommand).starts_with("xrDestroy"))
                continue;
            // Empty means that the live round has no object to offer, which is neither a failure
            // nor a counted call.
            const std::optional<XrResult> eResult = CallWithNothing(pfnCall, bLive);
            if (!eResult)
                continue;
            ++unCalled;
            EXPECT_TRUE(IsListedFor(pchCommand, *eResult, m_app->instance))
                << (bLive ? "with a live object" : "with a null handle");
        }
    };
#define QXR_COMMAND_RESULTS(name, ...) Check(#name, PFN_##name{});
#include "commandresults.inc"
#undef QXR_COMMAND_RESULTS
    EXPECT_GT(unCalled, 100u);
}

TEST_F(XrResults, EachWayToFailGivesItsResult) {
    const auto pfnConvertToTime =
        Runtime<PFN_xrConvertTimespecTimeToTimeKHR>("xrConvertTimespecTimeToTimeKHR");
    const auto pfnConvertToTimespec =
        Runtime<PFN_xrConvertTimeToTimespecTimeKHR>("xrConvertTimeToTimespecTimeKHR");
    const auto pfnCreateHandTracker = Runtime<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT");
    // An arbitrary value that the runtime never gave out as an instance. It must be refused by
    // comparison with known handles, since following it as a pointer would crash.
    const XrInstance hForeign = reinterpret_cast<XrInstance>(uintptr_t(0xf0e1d2c3));
    const XrInstance hInstance = m_app->instance;
    const XrSession hSession = m_app->session;
    char rchName[XR_MAX_RESULT_STRING_SIZE];
    timespec time = {.tv_sec = 1};
    XrTime nTime = 0;
    XrPath ulPath;
    uint32_t unCount;
    XrActionSet hSet;
    XrSpace hSpace;
    XrHandTrackerEXT hTracker;

    const struct {
        const char* pchCommand;
        std::function<XrResult()> call;
        XrResult eExpected;
    } k_cases[] = {
        {"xrResultToString", [&] { return xrResultToString(hForeign, XR_SUCCESS, rchName); },
         XR_ERROR_HANDLE_INVALID},
        {"xrResultToString", [&] { return xrResultToString(XR_NULL_HANDLE, XR_SUCCESS, rchName); },
         XR_ERROR_HANDLE_INVALID},
        {"xrStructureTypeToString",
         [&] { return xrStructureTypeToString(hForeign, XR_TYPE_VIEW, rchName); },
         XR_ERROR_HANDLE_INVALID},
        {"xrConvertTimespecTimeToTimeKHR",
         [&] { return pfnConvertToTime(hForeign, &time, &nTime); }, XR_ERROR_HANDLE_INVALID},
        {"xrConvertTimeToTimespecTimeKHR",
         [&] { return pfnConvertToTimespec(XR_NULL_HANDLE, 1, &time); }, XR_ERROR_HANDLE_INVALID},
        {"xrConvertTimespecTimeToTimeKHR",
         [&] {
             // One second before zero is a negative time, and OpenXR counts only positive times as
             // valid. The case after this one tries the boundary from the other side, with an
             // XrTime of exactly 0.
             const timespec before = {.tv_sec = -1};
             return pfnConvertToTime(hInstance, &before, &nTime);
         },
         XR_ERROR_TIME_INVALID},
        {"xrConvertTimeToTimespecTimeKHR",
         [&] { return pfnConvertToTimespec(hInstance, 0, &time); }, XR_ERROR_TIME_INVALID},
        {"xrStringToPath", [&] { return xrStringToPath(hInstance, "/a//b", &ulPath); },
         XR_ERROR_PATH_FORMAT_INVALID},
        {"xrGetSystem",
         [&] {
             const auto info =
                 Typed<XrSystemGetInfo>({.formFactor = XR_FORM_FACTOR_HANDHELD_DISPLAY});
             XrSystemId ulSystem;
             return xrGetSystem(hInstance, &info, &ulSystem);
         },
         XR_ERROR_FORM_FACTOR_UNSUPPORTED},
        {"xrEnumerateViewConfigurationViews",
         [&] {
             // There is room for one view where stereo has two, so the runtime must refuse instead
             // of writing past the single element.
             auto view = Typed<XrViewConfigurationView>();
             return xrEnumerateViewConfigurationViews(hInstance, m_app->system, m_app->k_eStereo, 1,
                                                      &unCount, &view);
         },
         XR_ERROR_SIZE_INSUFFICIENT},
        {"xrCreateActionSet",
         [&] {
             // The localized name differs from the fixture's "Set" on purpose: the clash is then
             // in the action set name alone.
             const auto info = Typed<XrActionSetCreateInfo>(
                 {.actionSetName = "set", .localizedActionSetName = "Another"});
             return xrCreateActionSet(hInstance, &info, &hSet);
         },
         XR_ERROR_NAME_DUPLICATED},
        {"xrCreateReferenceSpace",
         [&] {
             // This space type belongs to an extension that SetUp does not enable.
             const auto info = Typed<XrReferenceSpaceCreateInfo>(
                 {.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_UNBOUNDED_MSFT,
                  .poseInReferenceSpace = CXrApplication::k_identity});
             return xrCreateReferenceSpace(hSession, &info, &hSpace);
         },
         XR_ERROR_REFERENCE_SPACE_UNSUPPORTED},
        {"xrBeginSession", [&] { return m_app->BeginSession(); }, XR_ERROR_SESSION_RUNNING},
        {"xrEndSession", [&] { return xrEndSession(hSession); }, XR_ERROR_SESSION_NOT_STOPPING},
        {"xrBeginFrame",
         [&] {
             // No xrWaitFrame has come before, and a frame can begin only after one.
             const auto info = Typed<XrFrameBeginInfo>();
             return xrBeginFrame(hSession, &info);
         },
         XR_ERROR_CALL_ORDER_INVALID},
        {"xrGetCurrentInteractionProfile",
         [&] {
             // This case and the next need a session without attached action sets. Attaching them
             // in SetUp or in an earlier case would change both results.
             auto profile = Typed<XrInteractionProfileState>();
             return xrGetCurrentInteractionProfile(hSession, m_app->Path("/user/hand/left"),
                                                   &profile);
         },
         XR_ERROR_ACTIONSET_NOT_ATTACHED},
        {"xrGetActionStateBoolean",
         [&] {
             const auto info = Typed<XrActionStateGetInfo>({.action = m_action});
             auto state = Typed<XrActionStateBoolean>();
             return xrGetActionStateBoolean(hSession, &info, &state);
         },
         XR_ERROR_ACTIONSET_NOT_ATTACHED},
        {"xrCreateHandTrackerEXT",
         [&] {
             // The same source twice: OpenXR wants the requested sources to be unique, so the
             // count of 2 is right and the content is not.
             XrHandTrackingDataSourceEXT sources[] = {
                 XR_HAND_TRACKING_DATA_SOURCE_UNOBSTRUCTED_EXT,
                 XR_HAND_TRACKING_DATA_SOURCE_UNOBSTRUCTED_EXT};
             const auto requested = Typed<XrHandTrackingDataSourceInfoEXT>(
                 {.requestedDataSourceCount = 2, .requestedDataSources = sources});
             const auto info =
                 Typed<XrHandTrackerCreateInfoEXT>({.next = &requested, .hand = XR_HAND_LEFT_EXT});
             return pfnCreateHandTracker(hSession, &info, &hTracker);
         },
         XR_ERROR_VALIDATION_FAILURE},
    };
    // The cases run in order on one session. Since each expects a refusal, none should leave
    // anything behind for the next.
    for (const auto& [pchCommand, call, eExpected] : k_cases) {
        const XrResult eResult = call();
        EXPECT_EQ(eResult, eExpected) << pchCommand;
        // Checks the table as well as the runtime: an expected result that OpenXR does not list
        // for the command fails here even when the line above passes.
        EXPECT_TRUE(IsListedFor(pchCommand, eResult, hInstance));
    }
}

} // namespace
