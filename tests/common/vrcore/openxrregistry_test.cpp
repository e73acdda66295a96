/*
 * Checks how the manifest behind the active_runtime.json link is sorted into this installation,
 * another one, another runtime or an unreadable file, and which name is reported for it.
 */
#include "support/privatesystem.h"
#include "vrcore/openxrregistry.h"

#include <filesystem>

namespace {

using OpenXRRegistry = support::PrivateSystem;

TEST_F(OpenXRRegistry, TellsWhoseManifestIsActive) {
    SetVariable("XDG_CONFIG_DIRS", TempPath("machine"));
    SetVariable("LUMETRA_SYSTEM_ROOT", TempPath());
    SetVariable("VR_OVERRIDE", TempPath());
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::None);

    const struct {
        const char *pchFile, *pchContent;
        EActiveOpenXRRuntime eExpected;
        const char* pchName;
    } cases[] = {
        {"quarnxr_linux64.json", "", EActiveOpenXRRuntime::ThisInstallation, ""},
        {"old.json", R"({"runtime": {"name": "Old", "KESTRUM_runtime_is_lumetra": true}})",
         EActiveOpenXRRuntime::OtherInstallation, "Old"},
        {"other.json", R"({"runtime": {}})", EActiveOpenXRRuntime::OtherRuntime, "other"},
        {"bad.json", R"({"runtime": "text"})", EActiveOpenXRRuntime::Unreadable, ""},
    };
    const std::filesystem::path link = TempPath("machine/openxr/1/active_runtime.json");
    create_directories(link.parent_path());
    for (const auto& [pchFile, pchContent, eExpected, pchName] : cases) {
        support::WriteFile(TempPath(pchFile), pchContent);
        std::filesystem::remove(link);
        std::filesystem::create_symlink(TempPath(pchFile), link);
        // A leftover name must be overwritten even where there is none to report.
        std::string sName = "stale";
        EXPECT_EQ(CheckActiveOpenXRRuntime(&sName), eExpected) << pchFile;
        EXPECT_EQ(sName, pchName);
    }
}

} // namespace
