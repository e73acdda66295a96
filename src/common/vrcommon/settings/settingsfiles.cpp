#include "vrcommon/settings/settingsfiles.h"

#include "vrcommon/settings/settingssections.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/version.h"

namespace {

constexpr std::string_view k_svDefaultsFileName = "default.vrsettings";

/// Every save writes the whole file, and every process that starts reads it.
constexpr int64_t k_nMaxUserFileBytes = 16 << 20;

std::string GetDefaultsPath(std::string_view svRoot, std::string_view svFileName) {
    return JoinPath4(svRoot, "resources", "settings", svFileName);
}

/// A development build may bring defaults of its own.
std::string GetRuntimeDefaultsPath(const std::string& sRuntimePath) {
    std::string sPath = GetDefaultsPath(sRuntimePath, "default_main.vrsettings");
    if (FileExists(sPath) && HasRuntimeVersionFile())
        return sPath;
    return GetDefaultsPath(sRuntimePath, k_svDefaultsFileName);
}

bool ReadFileInto(CSettingsLayer& layer, const std::string& sPath) {
    Json::Value document;
    if (Json_ReadFile(sPath, document) != JsonResult_Ok)
        return false;
    layer.ReadDocument(document, sPath);
    return true;
}

Json::Value ReadCommonDriverDefaults(const std::string& sRuntimePath) {
    Json::Value section;
    if (Json_ReadFile(GetDefaultsPath(sRuntimePath, "driver_defaults.vrsettings"), section) !=
        JsonResult_Ok) {
        section["enable"] = true;
    }
    return section;
}

} // namespace

std::string GetSettingsFileName() {
    const std::string sName = GetEnvironmentVariableAsString("VR_SETTINGS_FILE");
    return sName.empty() ? "lumetra.vrsettings" : sName;
}

CSettingsLayer LoadDefaultSettings(const std::string& sRuntimePath,
                                   std::span<const SettingsDriver_t> drivers) {
    CSettingsLayer defaults;

    // First, so that the runtime's own file can say otherwise for one driver.
    const Json::Value common = ReadCommonDriverDefaults(sRuntimePath);
    Json::Value driverSections;
    for (const SettingsDriver_t& driver : drivers)
        driverSections[GetDriverSettingsSection(driver.sName)] = common;
    defaults.ReadDocument(driverSections);

    const std::string sPath = GetRuntimeDefaultsPath(sRuntimePath);
    if (!ReadFileInto(defaults, sPath))
        LogWithLevel(LogLevel_Error, "[Settings] Unable to read defaults from %s\n", sPath.c_str());

    for (const SettingsDriver_t& driver : drivers)
        ReadFileInto(defaults, GetDefaultsPath(driver.sInstallPath, k_svDefaultsFileName));
    return defaults;
}

CSettingsLayer LoadOverwriteSettings(const std::string& sConfigPath) {
    CSettingsLayer values;
    const std::string sPath = JoinPath(sConfigPath, "overwrite.vrsettings");
    if (ReadFileInto(values, sPath))
        LogInfo("[Settings] Overwriting settings from %s\n", sPath.c_str());
    return values;
}

CSettingsLayer CUserSettingsFile::Load(const std::string& sPath) {
    m_sPath = sPath;
    m_foreignMembers = Json::Value();
    m_pchKeptBecause = k_pchNoCopy;
    if (const int nRemoved = RemoveAbandonedSaves(sPath))
        LogInfo("[Settings] Removed %d files that killed saves left\n", nRemoved);

    Json::Value document(Json::objectValue);
    std::string sError = "it is no JSON object";
    EFileReadError eReadError = EFileReadError::None;
    const std::optional<std::string> sText =
        TryReadTextFile(sPath, k_nMaxUserFileBytes, &eReadError);
    if (eReadError == EFileReadError::TooLarge) {
        m_bMayReplace = KeepAside();
        return {};
    }
    // What is no regular file (a FIFO, a link to a device) is the user's to mend: it is left
    // where it is, and nothing is saved over it.
    const EJsonResult eResult =
        sText ? Json_ParseString(*sText, document, &sError) : JsonResult_FileMissing;
    if (eResult == JsonResult_FileMissing) {
        m_bMayReplace = eReadError == EFileReadError::Missing;
        m_pchKeptBecause = eReadError == EFileReadError::NotAFile ? "it is no regular file"
                                                                  : "it could not be read";
        if (eReadError == EFileReadError::Unreadable)
            LogWithLevel(LogLevel_Error, "[Settings] Unable to read %s\n", sPath.c_str());
    } else if (eResult == JsonResult_ParseError || !document.isObject()) {
        LogWithLevel(LogLevel_Error, "[Settings] Unable to parse %s: %s\n", sPath.c_str(),
                     sError.c_str());
        m_bMayReplace = BackUp();
    } else {
        m_bMayReplace = true;
    }

    CSettingsLayer values;
    m_foreignMembers = values.ReadDocument(document, sPath);
    return values;
}

bool CUserSettingsFile::Save(const CSettingsLayer& values, std::string* psReason) const {
    const auto Refuse = [&](const char* pchReason) {
        if (psReason)
            *psReason = pchReason;
        return false;
    };
    if (!m_bMayReplace)
        return Refuse(m_pchKeptBecause);
    Json::Value document = m_foreignMembers;
    values.WriteDocument(document);
    const std::string sText = Json_ToStyledString(document);
    if (std::ssize(sText) > k_nMaxUserFileBytes)
        return Refuse("the settings would be larger than 16 MiB");
    CreateDirectoryRecursive(StripFilename(m_sPath));
    return WriteStringToFileAtomic(m_sPath, sText, psReason);
}

bool CUserSettingsFile::KeepAside() const {
    const std::string sKept = KeepFileAside(m_sPath);
    if (sKept.empty())
        return false;
    LogWithLevel(LogLevel_Error, "[Settings] It is kept as %s\n", sKept.c_str());
    return true;
}

bool CUserSettingsFile::BackUp() const {
    // Every process that starts meets the same damaged file; an older, different copy stays too.
    const std::string sBackup = m_sPath + ".backup";
    const bool bCopied = FileExists(sBackup) && ReadFileBytes(sBackup, k_nMaxUserFileBytes) ==
                                                    ReadFileBytes(m_sPath, k_nMaxUserFileBytes);
    if (!bCopied) {
        if (FileExists(sBackup) && KeepFileAside(sBackup).empty())
            return false;
        if (!CopyFileReplace(m_sPath, sBackup))
            return false;
    }
    LogWithLevel(LogLevel_Error, "[Settings] A copy is kept as %s\n", sBackup.c_str());
    return true;
}
