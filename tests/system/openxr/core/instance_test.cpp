/*
 * Exercises the OpenXR runtime around its instance: what the loader's stock tool sees of it, which
 * creation requests it takes, how it fills callers' buffers, how it converts paths and times, and
 * what is left after many runs. The stock tool runs as a child process and is judged by its
 * output, its exit code and its log. The other tests load the runtime into the test's own process
 * through CXrApplication, which has its instance and system ready once constructed and cleans up
 * when it goes out of scope. The last test begins with the server down, because its setting has to
 * be in place before the start.
 */
#include "support/openxr/xrapplication.h"
#include "support/waitfor.h"
#include "tandril/system.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"

#include <filesystem>

using namespace support;
using namespace std::string_literals;
using namespace testing;

namespace {

using XrInstances = RunningSystem;
using XrWithoutHeadset = StoppedSystem;

TEST_F(XrInstances, TheStockToolListsTheRuntime) {
    // The OpenXR loader takes the runtime's manifest from this variable instead of the configured
    // one. It is set in the test's own process, so the tool gets it by inheritance.
    setenv("XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json").c_str(), true);
    CChildProcess tool = StartStockProgram({.arguments = {"openxr_runtime_list"}});
    EXPECT_THAT(tool.ReadAll(),
                AllOf(HasSubstr("Lumetra/OpenXR : "), HasSubstr("XR_KHR_vulkan_enable2")));
    EXPECT_EQ(tool.Wait(), 0);
}

TEST_F(XrInstances, TheRuntimeSaysNothingOnTheApplicationsTerminal) {
    // A registry with a node of the wrong kind still names the folders, so the complaints about
    // it and about the variable, made before the log opened, stand at its top. An unreadable one
    // names none, so no log opens and they go nowhere.
    const std::tuple<const char*, bool> cases[] = {
        {R"({"jsonid": "pathledger", "external_drivers": "none"})", true}, {"{ damaged", false}};
    // One flag carries two expectations: whether a log appears, and whether the tool succeeds. The
    // wrong kind of node is survivable, the unparsable registry is not.
    for (const auto& [pchRegistry, bLogOpens] : cases) {
        WriteFile(PathRegistry_GetFilePath(), pchRegistry);
        // Without this the second round would read the log of the first and find text where it
        // expects none.
        DeleteFileUTF8(LogPath("xrclient_openxr_runtime_list.txt"));
        CChildProcess tool = StartStockProgram(
            {.arguments = {"openxr_runtime_list"},
             .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")},
                             {"LUMETRA_APP_CONTAINER", "perhaps"}}});
        const std::string sOutput = tool.ReadAll();
        // The words are taken from the complaints that the log is searched for further down, so a
        // complaint that strays onto the terminal is caught by at least one of them.
        EXPECT_THAT(sOutput, AllOf(Not(HasSubstr("Registry")), Not(HasSubstr("AsBool")),
                                   Not(HasSubstr("Unable")), Not(HasSubstr("logging"))))
            << pchRegistry;
        EXPECT_EQ(tool.Wait() == 0, bLogOpens) << sOutput;

        const std::string sLog = ReadTextFile(LogPath("xrclient_openxr_runtime_list.txt"));
        if (!bLogOpens) {
            EXPECT_EQ(sLog, "");
            continue;
        }
        EXPECT_THAT(sLog,
                    HasSubstr("[Warning] - GetEnvironmentVariableAsBool(LUMETRA_APP_CONTAINER): "
                              "Unable to parse value 'perhaps', using default 0\n"));
        EXPECT_THAT(sLog, HasSubstr("[Warning] - VR Path Registry node external_drivers is not an "
                                    "array\n"));
        // The startup line has to precede the complaints held back until the log opened. If it
        // were absent, find would return npos, the largest value, and the comparison would fail
        // too.
        EXPECT_LT(sLog.find("startup with PID="), sLog.find("VR Path Registry node"));
    }
}

TEST_F(XrInstances, CreationChecksVersionAndExtensions) {
    XrInstance instance;
    // XR_EXT_render_model depends on XR_EXT_uuid, so asking for it alone is invalid, though the
    // runtime has it. The application made further down names both and is accepted.
    EXPECT_EQ(CXrApplication::CreateInstance({"XR_EXT_render_model"}, instance),
              XR_ERROR_VALIDATION_FAILURE);
    // This extension is there only once the driver_xrconformance setting is enabled, as the
    // XrConformance fixture of the session tests does.
    EXPECT_EQ(CXrApplication::CreateInstance({"XR_EXT_conformance_automation"}, instance),
              XR_ERROR_EXTENSION_NOT_PRESENT);
    // The loader hears of a newer version, but instances are made for 1.0 applications only.
    for (const XrVersion ulVersion : {XR_MAKE_VERSION(0, 9, 0), XR_MAKE_VERSION(1, 1, 0),
                                      XR_MAKE_VERSION(1, 1, 53), XR_MAKE_VERSION(2, 0, 0)})
        EXPECT_EQ(CXrApplication::CreateInstance({}, instance, ulVersion),
                  XR_ERROR_API_VERSION_UNSUPPORTED)
            << std::hex << ulVersion;
    // Any patch number should do as long as major and minor are 1.0. The handle is a bare one with
    // no owner, hence the explicit destruction.
    XR_CHECK(CXrApplication::CreateInstance({}, instance, XR_MAKE_VERSION(1, 0, 34)));
    XR_CHECK(xrDestroyInstance(instance));

    const CXrApplication app({"XR_EXT_render_model", "XR_EXT_uuid"});
    PFN_xrVoidFunction pfnFunction;
    // The function belongs to XR_KHR_locate_spaces, which this instance did not enable, so its
    // name must not resolve.
    EXPECT_EQ(xrGetInstanceProcAddr(app.instance, "xrLocateSpacesKHR", &pfnFunction),
              XR_ERROR_FUNCTION_UNSUPPORTED);
    // The same lookup hands out the native interfaces under a prefixed, versioned name. What comes
    // back is an object and not a function, which is why it is cast.
    auto* pSystem = reinterpret_cast<vr::IVRSystem*>(app.GetFunction("tandril:IVRSystem_026"));
    EXPECT_TRUE(pSystem->IsTrackedDeviceConnected(0));
}

TEST_F(XrInstances, EnumerationsTakeTwoCallsAndKeepTheCallersChain) {
    const CXrApplication app;
    const auto enumerate = [&](XrViewConfigurationType eType, uint32_t unCapacity,
                               uint32_t* punCount, XrViewConfigurationView* pViews) {
        return xrEnumerateViewConfigurationViews(app.instance, app.system, eType, unCapacity,
                                                 punCount, pViews);
    };
    // Only the address of this structure matters: the runtime must leave each view's next pointer
    // as it was while it fills the fields behind it.
    auto link = Typed<XrSpaceVelocity>();
    std::vector views(2, Typed<XrViewConfigurationView>({.next = &link}));
    uint32_t unCount = 0;
    EXPECT_EQ(enumerate(app.k_eStereo, 0, nullptr, nullptr), XR_ERROR_VALIDATION_FAILURE);
    // Room for one view where two are needed fails, yet the count still tells the caller how much
    // to allocate.
    EXPECT_EQ(enumerate(app.k_eStereo, 1, &unCount, views.data()), XR_ERROR_SIZE_INSUFFICIENT);
    EXPECT_EQ(unCount, 2u);
    EXPECT_EQ(enumerate(XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO, 0, &unCount, nullptr),
              XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    EXPECT_EQ(enumerate(app.k_eStereo, 2, &unCount, views.data()), XR_SUCCESS);
    // The fields are type, next, then recommended and maximum width, the same for height, and the
    // same for the sample count.
    EXPECT_THAT(views, Each(FieldsAre(XR_TYPE_VIEW_CONFIGURATION_VIEW, &link, Gt(0), 4096, Gt(0),
                                      4096, 1, 1)));
    // Only the second element is spoilt, so checking the type of the first alone would not be
    // enough.
    views[1].type = XR_TYPE_VIEW;
    EXPECT_EQ(enumerate(app.k_eStereo, 2, &unCount, views.data()), XR_ERROR_VALIDATION_FAILURE);
}

TEST_F(XrInstances, PathsNamesAndTimesGoBothWays) {
    const CXrApplication app({XR_KHR_CONVERT_TIMESPEC_TIME_EXTENSION_NAME});
    // Each entry breaks one rule of the path syntax. The last has 256 characters, one too many,
    // because the limit of 256 includes the terminating zero.
    for (const std::string& sBad : {""s, "/"s, "user"s, "/user/"s, "/a//b"s, "/User"s, "/a/./b"s,
                                    "/a/.."s, "/a b"s, "/" + std::string(255, 'a')}) {
        // Starts as something other than XR_NULL_PATH, so the check below proves that the failing
        // call wrote to it.
        XrPath ulPath = 1;
        EXPECT_EQ(xrStringToPath(app.instance, sBad.c_str(), &ulPath), XR_ERROR_PATH_FORMAT_INVALID)
            << sBad;
        EXPECT_EQ(ulPath, XR_NULL_PATH);
    }
    char rchText[XR_MAX_RESULT_STRING_SIZE];
    uint32_t unCount;
    // The count includes the terminating zero: 23 characters make 24.
    XR_CHECK(xrPathToString(app.instance, app.Path("/user/hand/left/a.b-c_1"), sizeof(rchText),
                            &unCount, rchText));
    EXPECT_THAT(std::pair(std::string(rchText), unCount), Pair("/user/hand/left/a.b-c_1", 24));

    xrResultToString(app.instance, XR_ERROR_RENDER_MODEL_ID_INVALID_EXT, rchText);
    EXPECT_STREQ(rchText, "XR_ERROR_RENDER_MODEL_ID_INVALID_EXT");
    // A negative code without a name is spelled as a failure with its number, so the caller gets
    // usable text for it too.
    xrResultToString(app.instance, XrResult(-99), rchText);
    EXPECT_STREQ(rchText, "XR_UNKNOWN_FAILURE_-99");

    // The clock is read between two calls of Now, so the converted time must fall between them.
    // That holds only if both count from the same origin as CLOCK_MONOTONIC.
    const XrTime nBefore = app.Now();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    XrTime nNow;
    XR_CHECK(XR_FUNCTION(app, xrConvertTimespecTimeToTimeKHR)(app.instance, &now, &nNow));
    EXPECT_THAT(nNow, AllOf(Ge(nBefore), Le(app.Now())));
    EXPECT_EQ(XR_FUNCTION(app, xrConvertTimeToTimespecTimeKHR)(app.instance, 0, &now),
              XR_ERROR_TIME_INVALID);
}

TEST_F(XrInstances, AHundredInARowLeaveNothingBehind) {
    const auto count = [](const char* pchFolder) {
        return std::ranges::distance(std::filesystem::directory_iterator(pchFolder));
    };
    // Open descriptors, threads and mapped files are compared as one tuple. The iterator over the
    // descriptors holds one itself, which adds equally to each measurement.
    const auto measure = [&] {
        return std::tuple(count("/proc/self/fd"), count("/proc/self/task"),
                          count("/proc/self/map_files"));
    };
    // Neither ends the session nor destroys the space, so the whole teardown rests on the
    // destruction of app.
    const auto runOnce = [] {
        CXrApplication app;
        XR_CHECK(app.CreateSession());
        XR_CHECK(app.BeginSession());
        app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    };
    // Whatever a first run loads for good belongs in the baseline; only growth from one run to the
    // next is a leak.
    runOnce();
    const auto before = measure();
    for (int nRound = 0; nRound < 100; ++nRound)
        runOnce();
    EXPECT_TRUE(WaitFor([&] { return measure() == before; }))
        << PrintToString(before) << PrintToString(measure());
}

TEST_F(XrWithoutHeadset, AnInstanceHasNoSystemAndRefusesTheRest) {
    SetSetting("driver_null", "enable", false);
    StartServer();
    // Creating an instance must work without a headset; only what needs a system is refused.
    CXrApplication app({XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME});
    EXPECT_EQ(app.system, XR_NULL_SYSTEM_ID);
    EXPECT_EQ(app.CreateSession(), XR_ERROR_SYSTEM_INVALID);
    EXPECT_THAT(app.TakeStates(), IsEmpty());

    const VkInstanceCreateInfo vulkanInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    // The create info names no system, and its loader function finds nothing. The call therefore
    // has to be refused for the system before Vulkan is touched.
    const auto info = Typed<XrVulkanInstanceCreateInfoKHR>(
        {.pfnGetInstanceProcAddr = [](VkInstance, const char*) { return PFN_vkVoidFunction(); },
         .vulkanCreateInfo = &vulkanInfo});
    VkInstance vulkanInstance;
    VkResult eResult;
    EXPECT_EQ(
        XR_FUNCTION(app, xrCreateVulkanInstanceKHR)(app.instance, &info, &vulkanInstance, &eResult),
        XR_ERROR_SYSTEM_INVALID);
}

} // namespace
