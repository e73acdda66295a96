#include "vrcommon/drivers/drivermanifest.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <cstdlib>

namespace {

/// Its manifest asks for more than the runtime grants it.
constexpr std::string_view k_svRestrictedDriver = "amdwvr";

std::optional<uint16_t> ParseUsbId(const std::string& sText) {
    const auto usId = static_cast<uint16_t>(std::strtoul(sText.c_str(), nullptr, 16));
    return usId != 0 || sText == "*" ? std::optional(usId) : std::nullopt;
}

std::optional<UsbPresence_t> ParsePresence(const Json::Value& entry) {
    const std::string sText = entry.isString() ? entry.asString() : "";
    const size_t unDot = sText.find('.');
    if (unDot == std::string::npos)
        return std::nullopt;
    const auto usVendorId = ParseUsbId(sText.substr(0, unDot));
    const auto usProductId = ParseUsbId(sText.substr(unDot + 1));
    if (!usVendorId || !usProductId)
        return std::nullopt;
    return UsbPresence_t{*usVendorId, *usProductId};
}

std::vector<UsbPresence_t> ReadPresenceList(const Json::Value& list, const std::string& sPath) {
    std::vector<UsbPresence_t> entries;
    for (const Json::Value& entry : JsonAsArray(list)) {
        if (const auto presence = ParsePresence(entry)) {
            entries.push_back(*presence);
        } else {
            LogInfo("Unable to parse presence entry '%s' in %s\n", JsonAsString(entry).c_str(),
                    sPath.c_str());
        }
    }
    return entries;
}

Json::Value PresenceListToJson(const std::vector<UsbPresence_t>& entries) {
    const auto Format = [](uint16_t usId) { return usId ? FormatString("%04X", usId) : "*"; };
    Json::Value list;
    for (const UsbPresence_t& entry : entries)
        list.append(Format(entry.usVendorId) + "." + Format(entry.usProductId));
    return list;
}

struct TextMember_t {
    const char* pchName;
    const char* pchProblem; ///< When it is there and is no text.
};

constexpr TextMember_t k_textMembers[] = {
    {"name", "its \"name\" is no text"},
    {"directory", "its \"directory\" is no text"},
};

/// Returns what is wrong with the manifest's texts, or null.
const char* CheckTexts(const Json::Value& manifest) {
    for (const auto& [pchName, pchProblem] : k_textMembers) {
        if (JsonHasMember(manifest, pchName) && !JsonMember(manifest, pchName).isString())
            return pchProblem;
    }
    // The name becomes a folder of the user's config and a part of the library's file name.
    const std::string sName = JsonGetString(manifest, "name");
    constexpr std::string_view k_svSeparators("/\\\0", 3);
    if (sName == "." || sName == ".." || sName.find_first_of(k_svSeparators) != std::string::npos)
        return "its \"name\" is no file name";
    return nullptr;
}

bool HasBinaries(const std::string& sDirectory) {
    return IsDirectory(JoinPath(sDirectory, "bin"));
}

} // namespace

bool CDriverManifest::ReadManifest(const std::string& sManifestPath) {
    *this = {};
    Json::Value manifest;
    const EJsonResult eResult = Json_ReadFile(sManifestPath, manifest);
    if (eResult == JsonResult_FileMissing) {
        LogInfo("Unable to read driver manifest %s\n", sManifestPath.c_str());
        return false;
    }
    if (eResult != JsonResult_Ok || !(manifest.isObject() || manifest.isNull())) {
        LogInfo("Unable to parse driver manifest %s\n", sManifestPath.c_str());
        return false;
    }
    if (const char* pchProblem = CheckTexts(manifest)) {
        LogWithLevel(LogLevel_Error, "Unable to use driver manifest %s: %s\n",
                     sManifestPath.c_str(), pchProblem);
        return false;
    }

    const std::string sFolder = StripFilename(sManifestPath);
    sName = JsonGetString(manifest, "name");
    if (sName.empty())
        sName = GetFileName(sFolder);
    sDirectory =
        StripTrailingSlashes(MakeAbsolutePath(JsonGetString(manifest, "directory"), sFolder));

    if (sName != k_svRestrictedDriver) {
        bRedirectsDisplay = JsonGetBool(manifest, "redirectsDisplay");
        bAlwaysActivate = JsonGetBool(manifest, "alwaysActivate");
    }
    bActivateOtherDriversWhenEnabled = JsonGetBool(manifest, "activateOtherDriversWhenEnabled");
    bPrefersUpperDeviceIndices = JsonGetBool(manifest, "prefersUpperDeviceIndices");
    bSpatialAnchorsSupport = JsonGetBool(manifest, "spatialAnchorsSupport");
    bResourceOnly = JsonGetBool(manifest, "resourceOnly", !HasBinaries(sDirectory));
    if (JsonHasMember(manifest, "showEnableInSettings"))
        bShowEnableInSettings = JsonGetBool(manifest, "showEnableInSettings", true);

    const Json::Value& headsets = JsonMember(manifest, "hmd_presence");
    hmdPresence = headsets.isArray() ? ReadPresenceList(headsets, sManifestPath)
                                     : std::vector{UsbPresence_t{}};
    otherPresence = ReadPresenceList(JsonMember(manifest, "other_presence"), sManifestPath);
    MergeStatusIcons(manifest);
    return true;
}

void CDriverManifest::InitFromFolder(const std::string& sFolder) {
    *this = {};
    sName = GetFileName(sFolder);
    sDirectory = sFolder;
    bResourceOnly = !HasBinaries(sFolder);
    hmdPresence = {UsbPresence_t{}};
}

bool CDriverManifest::MergeResources(const std::string& sResourcesPath) {
    Json::Value resources;
    if (Json_ReadFile(sResourcesPath, resources) != JsonResult_Ok)
        return false;
    MergeStatusIcons(resources);
    return true;
}

void CDriverManifest::MergeStatusIcons(const Json::Value& document) {
    if (const Json::Value& icons = JsonMember(document, "statusicons"); icons.isObject())
        Json_MergeObjects(statusIcons, icons);
}

void CDriverManifest::WriteManifest(Json::Value& manifest) const {
    JsonMakeMember(manifest, "name") = sName;
    manifest["directory"] = sDirectory;
    if (bResourceOnly)
        manifest["resourceOnly"] = true;
    if (bRedirectsDisplay)
        manifest["redirectsDisplay"] = true;
    manifest["hmd_presence"] = PresenceListToJson(hmdPresence);
    manifest["other_presence"] = PresenceListToJson(otherPresence);
    if (bShowEnableInSettings)
        manifest["showEnableInSettings"] = *bShowEnableInSettings;
}
