/*
 * Lets the controller make this installation the default OpenXR runtime while another one is
 * active, then checks the active manifest and that the matching warning is gone.
 */
#include "controlleractions.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/logcapture.h"
#include "vrcore/openxrregistry.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using MaintenanceActions = support::ControllerActions;

TEST_F(MaintenanceActions, MakingUsTheDefaultOpenXRRuntimeNamesOurManifest) {
    // The build's runtime, whose manifest the loader is to read.
    SetVariable("VR_OVERRIDE", support::RuntimePath());
    const std::string sActive = HomePath(".config/openxr/1/active_runtime.json");
    fs::create_directories(fs::path(sActive).parent_path());
    support::WriteFile(TempPath("other.json"), R"({"runtime": {"name": "Other"}})");
    fs::create_symlink(TempPath("other.json"), sActive);
    // Confirms the starting point; otherwise the check for ThisInstallation could pass without the
    // action changing anything.
    ASSERT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::OtherRuntime);
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    // Raised by hand, so that its absence at the end is the action's doing.
    pStatus->AddDismissableWarning(DismissableWarning_OpenXRDefaultRuntimePrompt, {});

    support::CLogCapture log;
    Controller().OnSetAsDefaultXrRuntime();
    EXPECT_FALSE(log.Contains("Failed to set Lumetra"));
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::ThisInstallation);
    // Read through the active path, so it holds whether that is a link or a file.
    EXPECT_NE(support::ReadFile(sActive).find("\"runtime\""), std::string::npos);
    EXPECT_FALSE(
        pStatus->IsDismissableWarningActive(DismissableWarning_OpenXRDefaultRuntimePrompt));
}

} // namespace
