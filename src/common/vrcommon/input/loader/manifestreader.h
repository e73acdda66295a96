#pragma once

#include "vrcommon/input/inputactionmanifest.h"

#include <map>

/// Reads the localized lists of an action manifest. A flaw ends in FailLoad.
class CManifestReader {
public:
    /// The document must outlive the reader.
    CManifestReader(const Json::Value& root, const std::string& sFolder,
                    const std::string& sLanguage);

    std::vector<ActionManifestOption_t> ReadOptions() const;
    /// With their actions.
    std::vector<CInputActionSet> ReadActionSets() const;

private:
    void ReadLocalization(const Json::Value& tables, const std::string& sLanguage);
    std::string LocalizeManifestString(std::string_view svKey, std::string_view svDefault) const;
    CInputActionSet ReadDeclaredSet(const Json::Value& entry) const;
    InputAction_t ReadAction(const Json::Value& entry, const std::string& sName,
                             std::string_view svDirection, std::string_view svShortName) const;

    const Json::Value& m_root;
    std::map<std::string, std::string> m_textsByLowerKey;
};

/// With absolute URLs. A flaw ends in FailLoad.
std::vector<DefaultBinding_t> ReadDefaultBindings(const Json::Value& root,
                                                  const std::string& sFolder);
