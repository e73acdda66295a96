#include "trackhub/apps/applauncher.h"

#include "os/names.h"
#include "os/process.h"
#include "vrcore/commandline.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"

using namespace vr;

bool HasKnownLaunchType(const AppManifest_t& manifest) {
    return manifest.launch_type() == "binary" || manifest.launch_type() == "url";
}

LaunchResult_t StartApplication(CAppList& list, const AppRecord_t& record,
                                const AppManifest_t& manifest, const std::string& sMoreArguments) {
    if (manifest.launch_type() == "url") {
        LogInfo("Opening %s for %s\n", manifest.url().c_str(), record.Key().c_str());
        return {ShellOpen(manifest.url()) ? VRApplicationError_None
                                          : VRApplicationError_LaunchFailed};
    }

    const std::string sProgram = os::ResolvePlatformPath(manifest.binary_path());
    os::SpawnOptions_t options{
        .arguments = SplitArguments(manifest.arguments() + " " + sMoreArguments),
        .sWorkingFolder = manifest.working_directory().empty()
                              ? StripFilename(sProgram)
                              : os::ResolvePlatformPath(manifest.working_directory()),
        // The store ids in our environment are the runtime's own.
        .environment = {{"LUMETRA_APPKEY", record.Key()}, {"QuarnAppId", std::nullopt}},
        .bDetached = true};
    options.arguments.insert(options.arguments.begin(), sProgram);

    const auto process = os::CProcess::Spawn(options);
    if (!process) {
        LogWithLevel(LogLevel_Error, "Unable to start %s for %s: %s\n", sProgram.c_str(),
                     record.Key().c_str(), process.Error().Text().c_str());
        return {VRApplicationError_LaunchFailed};
    }
    LogInfo("Started %s as process %u\n", record.Key().c_str(), process->Id());
    list.SetProcess(record, process->Id());
    return {.unProcessId = process->Id()};
}
