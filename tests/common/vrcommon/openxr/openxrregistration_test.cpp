#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/openxr/openxrregistration.h"
#include "vrcore/json.h"
#include "vrcore/openxrregistry.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

/// A runtime of the test's own, and another runtime that is the active one.
class OpenXRRegistration : public support::PrivateSystem {
protected:
    void SetUp() override {
        SetVariable("XDG_CONFIG_DIRS", TempPath("machine"));
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("VR_OVERRIDE", TempPath("runtime"));
        support::WriteFile(OwnManifest(), R"({"runtime": {"name": "Lumetra"}})");
        support::WriteFile(TempPath("other.json"), R"({"runtime": {"name": "Other"}})");
        fs::create_directories(fs::path(ActiveLink()).parent_path());
        fs::create_symlink(TempPath("other.json"), ActiveLink());
    }

    std::string OwnManifest() const { return TempPath("runtime/quarnxr_linux64.json"); }
    std::string ActiveLink() const { return HomePath(".config/openxr/1/active_runtime.json"); }
    std::string ActiveTarget() const { return fs::read_symlink(ActiveLink()).string(); }
};

TEST_F(OpenXRRegistration, TheActiveRuntimeBecomesOursOnce) {
    ASSERT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::OtherRuntime);
    ASSERT_TRUE(SetActiveOpenXRRuntime());
    EXPECT_EQ(ActiveTarget(), OwnManifest());
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::ThisInstallation);
    // Only the link was replaced; the other runtime's manifest is as it was.
    EXPECT_EQ(support::ReadFile(TempPath("other.json")), R"({"runtime": {"name": "Other"}})");

    support::CLogCapture log;
    EXPECT_TRUE(SetActiveOpenXRRuntime());
    EXPECT_TRUE(log.Contains("it is already set"));
    EXPECT_EQ(ActiveTarget(), OwnManifest());
    // No link made on the way was left beside it.
    const fs::path folder = fs::path(ActiveLink()).parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(OpenXRRegistration, WithoutItsManifestNothingIsWritten) {
    const struct {
        const char* pchCase;
        std::function<void()> makeUnknown;
    } cases[] = {
        {"the path registry does not parse",
         [&] {
             SetVariable("VR_OVERRIDE", std::nullopt);
             support::WriteFile(HomePath(".config/tandril/tandrilpaths.vrpath"), "{ not json");
         }},
        {"the manifest is missing",
         [&] {
             fs::remove(HomePath(".config/tandril/tandrilpaths.vrpath"));
             SetVariable("VR_OVERRIDE", TempPath("runtime"));
             fs::remove(OwnManifest());
         }},
    };
    for (const auto& [pchCase, makeUnknown] : cases) {
        makeUnknown();
        support::CLogCapture log;
        EXPECT_FALSE(SetActiveOpenXRRuntime()) << pchCase;
        EXPECT_FALSE(RegisterOpenXRAvailableRuntime()) << pchCase;
        EXPECT_TRUE(log.Contains("[Oxrtools] Unable to set the active OpenXR runtime")) << pchCase;
        EXPECT_EQ(ActiveTarget(), TempPath("other.json")) << pchCase;
        EXPECT_FALSE(fs::exists(GetOpenXRAvailableRuntimesPath())) << pchCase;
        EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::OtherRuntime) << pchCase;
    }
}

TEST_F(OpenXRRegistration, TheAvailableRuntimesNameOurManifestOnce) {
    support::WriteFile(GetOpenXRAvailableRuntimesPath(), R"({"/opt/other/other.json": 0})");
    ASSERT_TRUE(RegisterOpenXRAvailableRuntime());
    ASSERT_TRUE(RegisterOpenXRAvailableRuntime());
    Json::Value runtimes;
    ASSERT_EQ(Json_ReadFile(GetOpenXRAvailableRuntimesPath(), runtimes), JsonResult_Ok);
    EXPECT_THAT(runtimes.getMemberNames(),
                testing::UnorderedElementsAre("/opt/other/other.json", OwnManifest()));
    EXPECT_EQ(runtimes[OwnManifest()], Json::Value(0));
    // Registering changes nothing about which one is active.
    EXPECT_EQ(ActiveTarget(), TempPath("other.json"));
}

} // namespace
