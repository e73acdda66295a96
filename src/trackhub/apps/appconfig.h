#pragma once

#include "generated_proto/vr_application_messages.pb.h"

#include <string>
#include <vector>

using AppOptions_t = CVRMsg_ApplicationInfo_Options;

/// What the user has chosen, on disk: which manifests to read, and each application's options.
/// A file that does not parse is kept aside. Keys are valid ones, and so safe as file names.
class CAppConfig {
public:
    explicit CAppConfig(std::string sConfigFolder) : m_sFolder(std::move(sConfigFolder)) {}

    /// For the start: what saves of the list that were killed left beside it is removed.
    void RemoveAbandonedSaves() const;

    std::vector<std::string> LoadManifestPaths() const;
    bool SaveManifestPaths(const std::vector<std::string>& paths) const;

    AppOptions_t LoadOptions(const std::string& sKey) const;
    bool SaveOptions(const std::string& sKey, const AppOptions_t& options) const;

private:
    std::string GetListPath() const { return m_sFolder + "/appconfig.json"; }
    std::string GetOptionsPath(const std::string& sKey) const {
        return m_sFolder + "/vrappconfig/" + sKey + ".vrappconfig";
    }

    std::string m_sFolder;
};
