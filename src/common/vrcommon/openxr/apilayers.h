#pragma once

#include <string>
#include <vector>

/// An OpenXR API layer that a manifest in one of the loader's folders registers.
struct ApiLayer_t {
    std::string sName;
    std::string sDescription;
    std::string sDisableEnvironment; ///< Empty when the manifest names none.
    std::string sManifestPath;
    bool bImplicit = false;
    /// Implicit, not switched off in our file, and its disable variable unset here.
    bool bEnabled = false;
    bool bListed = true;
};

/// The folders that the OpenXR loader reads for one kind and scope, in its order: the user's
/// are XDG_CONFIG_HOME and XDG_DATA_HOME; the machine's XDG_CONFIG_DIRS, /etc and XDG_DATA_DIRS.
/// Each ends in "openxr/1/api_layers/implicit.d" or ".../explicit.d".
std::vector<std::string> GetApiLayerFolders(bool bImplicit, bool bMachineScope);

/// Appends the layers of one kind and scope, each folder's manifests in name order. False when
/// none of its folders can be read or none holds a manifest.
bool ListApiLayers(std::vector<ApiLayer_t>& layers, bool bImplicit, bool bMachineScope);

/// Implicit machine, implicit user, explicit machine, explicit user.
std::vector<ApiLayer_t> ListAllApiLayers();

/// Our file of implicit layers that the user has switched off, by manifest path:
/// "lumetra/openxr_api_layers.json" in the user's config folder.
std::string GetApiLayerSwitchesPath();
bool IsApiLayerSwitchedOff(const std::string& sManifestPath);
/// Replaces the file atomically; false after a log line when it cannot be written.
bool SetApiLayerSwitchedOff(const std::string& sManifestPath, bool bOff);
