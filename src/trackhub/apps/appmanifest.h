#pragma once

#include "generated_proto/vr_application_messages.pb.h"

#include <optional>
#include <string>
#include <vector>

using AppManifest_t = CVRMsg_ApplicationInfo_Manifest;

/// The applications of a ".vrmanifest" file, with absolute paths. An entry that could not be
/// started is logged and left out. Nothing when the file cannot be read, is no JSON or has no
/// entry that could be started.
std::optional<std::vector<AppManifest_t>> ReadManifestFile(const std::string& sPath);

/// For a process that no manifest describes.
AppManifest_t MakeBuiltInManifest(const std::string& sKey, const std::string& sExecutablePath);

/// A copy of another application, which lasts only as long as its process.
AppManifest_t MakeInstanceManifest(AppManifest_t original, const std::string& sKey);

/// Does nothing for a key that cannot be overridden.
void ApplyOverride(AppManifest_t& manifest, const std::string& sKey, const std::string& sValue);

/// The key of a process that gave none.
std::string GenerateAppKey(const std::string& sExecutablePath);
