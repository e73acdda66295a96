/*
 * Switches an OpenXR API layer on or off by moving its JSON manifests between a layer folder and a
 * sibling folder with a suffixed name. SetApiLayerState walks the folders scope by scope and hands
 * each to MoveLayerManifests, which picks out manifests by the name ReadLayerName finds inside
 * them, not by file name.
 */
#include "usbscrub/apilayerstate.h"

#include "os/files.h"
#include "vrcommon/openxr/apilayers.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

#include <optional>

namespace {

constexpr char k_pchDisabledSuffix[] = ".disabled";

/// The layer's name, or nothing after a log line for a manifest that names none.
std::optional<std::string> ReadLayerName(const std::string& sPath) {
    Json::Value manifest;
    if (Json_ReadFile(sPath, manifest) != JsonResult_Ok)
        return std::nullopt;
    const Json::Value& layer = JsonMember(manifest, "api_layer");
    if (!layer.isObject() || !JsonHasMember(layer, "name")) {
        LogWithLevel(LogLevel_Error, "%s is not a valid api layer json. Missing %s member.",
                     sPath.c_str(), layer.isObject() ? "name" : "api_layer");
        return std::nullopt;
    }
    std::string sName = JsonGetString(layer, "name");
    if (sName.empty())
        LogWithLevel(LogLevel_Error, "%s contains an empty %s", sPath.c_str(), "name");
    return sName;
}

/// Moves every manifest of the layer in this pair of folders to the folder of the wanted state.
/// How many named it, or nothing when one could not be moved.
std::optional<int> MoveLayerManifests(const std::string& sFolder, const std::string& sLayerName,
                                      bool bEnable) {
    // A folder "x/explicit.d" is paired with "x/explicit.d.disabled", so the suffix goes on the
    // folder and the files keep their names.
    const std::string sDisabledFolder = sFolder + k_pchDisabledSuffix;
    int nFound = 0;
    for (const bool bInEnabledFolder : {true, false}) {
        const std::string& sFrom = bInEnabledFolder ? sFolder : sDisabledFolder;
        const std::string& sTo = bEnable ? sFolder : sDisabledFolder;
        const auto names = os::ListFolder(sFrom, "*.json");
        // A folder that cannot be listed counts as holding no manifests, not as a failure.
        if (!names)
            continue;
        for (const std::string& sFile : *names) {
            const std::string sPath = JoinPath(sFrom, sFile);
            // An unreadable manifest yields nothing, which differs from every name, so one bad
            // file does not stop the search.
            if (ReadLayerName(sPath) != sLayerName)
                continue;
            // Counted before the move check, so asking for the state a layer already has still
            // succeeds.
            ++nFound;
            if (sFrom == sTo)
                continue;
            if (!os::CreateFolders(sTo) || !os::MoveFile(sPath, JoinPath(sTo, sFile))) {
                LogWithLevel(LogLevel_Error, "Unable to open registry key for write: %s",
                             sTo.c_str());
                // Manifests moved before the failure stay where they were put.
                return std::nullopt;
            }
        }
    }
    return nFound;
}

} // namespace

bool SetApiLayerState(const std::string& sLayerName, bool bEnable) {
    // The second scope is tried only if no folder of the first names the layer; within a scope
    // every folder is handled.
    for (const bool bMachineScope : {true, false}) {
        bool bFound = false;
        for (const std::string& sFolder : GetApiLayerFolders(true, bMachineScope)) {
            const std::optional<int> nFound = MoveLayerManifests(sFolder, sLayerName, bEnable);
            if (!nFound) {
                LogWithLevel(LogLevel_Error, "Unable to modify api layer state: %s",
                             sLayerName.c_str());
                return false;
            }
            bFound |= *nFound > 0;
        }
        if (bFound)
            return true;
    }
    LogWithLevel(LogLevel_Error, "Unable to find api layer: %s", sLayerName.c_str());
    return false;
}
