/*
 * Looks for what would stop a run before main starts the system, and gives back the first problem
 * as a line for standard error. The checks go in turn through the user's folders, the picture's
 * folder, the display and Vulkan. Each returns nothing when it finds no problem, so an empty
 * result means that all of them passed.
 */
#include "runsystem/machinecheck.h"

#include "gpu/device.h"
#include "gpu/log.h"
#include "os/display/videosystem.h"
#include "os/environment.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/userfolders.h"

namespace {

std::optional<std::string> CheckPictureFolder(const std::string& sPictureFile) {
    if (sPictureFile.empty())
        return std::nullopt;
    const std::string sFolder = StripFilename(sPictureFile);
    // A bare name such as shot.png leaves no folder, and the current one is checked in its place.
    return CheckWritableFolder(sFolder.empty() ? "." : sFolder, "picture's folder",
                               "name a picture file elsewhere");
}

/// A display that is named but cannot be opened would leave the headset unseen, and say nothing.
std::optional<std::string> CheckDisplay() {
    // A variable set to nothing counts as unset. With both set, the message names WAYLAND_DISPLAY.
    const char* pchVariable = !os::GetVariable("WAYLAND_DISPLAY").empty() ? "WAYLAND_DISPLAY"
                              : !os::GetVariable("DISPLAY").empty()       ? "DISPLAY"
                                                                          : nullptr;
    // With neither variable set no display was asked for, which is no problem here.
    if (!pchVariable || os::CVideoSystem().HasDesktop())
        return std::nullopt;
    return FormatString("Unable to open the display that %s names (%s): start it, or unset %s "
                        "to save a picture of the headset instead.",
                        pchVariable, os::GetVariable(pchVariable).c_str(), pchVariable);
}

void IgnoreGpuLine(gpu::ELogLevel, const char*) {}

std::optional<std::string> CheckVulkan() {
    // The reasons are the gpu layer's lines, which would come out as a stack of them.
    gpu::AddLogCallback(IgnoreGpuLine);
    const bool bHasDevice = !gpu::EnumerateAdapters().empty();
    gpu::RemoveLogCallback(IgnoreGpuLine);
    if (bHasDevice)
        return std::nullopt;
    return "No Vulkan device that the compositor can use: install mesa-vulkan-drivers, or set "
           "VK_ICD_FILENAMES to the manifest of a driver with Vulkan 1.2.";
}

} // namespace

std::optional<std::string> FindMachineProblem(const RunOptions_t& options) {
    if (std::optional<FolderProblem_t> problem = CheckUserFolders())
        return std::move(problem->sMessage);
    if (std::optional<std::string> sProblem = CheckPictureFolder(options.sPictureFile))
        return sProblem;
    if (std::optional<std::string> sProblem = CheckDisplay())
        return sProblem;
    return CheckVulkan();
}
