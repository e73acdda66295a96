/*
 * Loads the client library at run time, gets its core interface from the exported factory and
 * compares the text it gives for a range of start errors. The wording is what applications show to
 * users, so a changed letter fails the test.
 */
#include "os/library.h"
#include "support/privatefolders.h"
#include "tandril/appcorecore.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

TEST(StartErrors, ApplicationsShowTheClientsWordingOfEachError) {
    // Stays in scope to the end of the test, because pCore's code lives in this library.
    const auto library = os::CLibrary::Load(support::RuntimePath("bin/linux64/appcore_x64.so"));
    void* (*pfnFactory)(const char*, int*) = nullptr;
    ASSERT_TRUE(library && library->Bind("AppCoreCoreFactory", pfnFactory));
    auto* pCore = static_cast<IAppCoreCore*>(pfnFactory(IAppCoreCore_Version, nullptr));
    ASSERT_NE(pCore, nullptr);

    // Three forms occur: a sentence with the number in brackets, the bare name of the error, as
    // for 141, and "Unknown error" with the number, as for 999.
    const struct {
        int32_t nError;
        const char* pchText;
    } cases[] = {
        {0, "No Error (0)"},
        {108, "Hmd Not Found (108)"},
        {127, "Status Panel Not Found (127)"},
        {128, "Status Panel startup failed (128)"},
        {133, "Menu Shell Not Found (133)"},
        {136, "Hearthen startup failed (136)"},
        {161, "Menu Shell startup failed, attempt to communicate with sysagent timed out (161)"},
        {167, "Menu Shell startup failed, path error (167)"},
        {141, "VRInitError_Init_WebShellStartupFailed"},
        {1107, "HMD found, but problems with the data (1107)"},
        {1108, "VRInitError_VendorSpecific_HmdFound_UnableToSendUserDataStart"},
        {1112, "VRInitError_VendorSpecific_HmdFound_UserDataError"},
        {1115, "VRInitError_VendorSpecific_HmdFound_UnexpectedConfiguration_1"},
        {2000, "Unable to find Quarn installation (2000)"},
        {999, "Unknown error (999)"},
    };
    for (const auto& [nError, pchText] : cases)
        EXPECT_STREQ(pCore->GetInitErrorText(static_cast<EVRInitError>(nError)), pchText);
}

} // namespace
