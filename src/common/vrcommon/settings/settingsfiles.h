/// The files that settings come from.
#pragma once

#include "vrcommon/settings/settingslayer.h"

#include <json/value.h>

#include <span>
#include <string>

/// A driver whose defaults are to be loaded.
struct SettingsDriver_t {
    std::string sName;
    std::string sInstallPath; ///< The folder that holds its manifest and its "resources".
};

/// The name of the user's file in the config folder: VR_SETTINGS_FILE, or "lumetra.vrsettings".
std::string GetSettingsFileName();

/// For each driver what every driver starts from, then the runtime's defaults, then the driver's
/// own; a later file wins.
CSettingsLayer LoadDefaultSettings(const std::string& sRuntimePath,
                                   std::span<const SettingsDriver_t> drivers);

/// "overwrite.vrsettings" in the config folder: values that win over the user's at every start.
CSettingsLayer LoadOverwriteSettings(const std::string& sConfigPath);

/// The user's own file. Saving never destroys what loading did not understand.
class CUserSettingsFile {
public:
    /// A file that does not parse gives no values. It is reported and copied to "<file>.backup".
    /// One larger than 16 MiB gives none either, and is reported and renamed to "<file>.bad".
    CSettingsLayer Load(const std::string& sPath);

    /// Replaces the file atomically. Refused while it holds something that there is no copy of,
    /// and when it would be larger than 16 MiB. On failure, psReason says why.
    bool Save(const CSettingsLayer& values, std::string* psReason = nullptr) const;

    const std::string& GetPath() const { return m_sPath; }

private:
    bool BackUp() const;
    bool KeepAside() const;

    std::string m_sPath;
    Json::Value m_foreignMembers; ///< Arrays and the like, which are no settings.
    bool m_bMayReplace = false;
    static constexpr const char* k_pchNoCopy = "it holds what has no copy yet";
    /// Why it may not be replaced.
    const char* m_pchKeptBecause = k_pchNoCopy;
};
