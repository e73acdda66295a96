#pragma once

#include "trackhub/input/remapping/remappinglayout.h"

#include <functional>

class CVRResourcesLatest;
struct ControllerTypeInfo_t;

/// The rules that move the bindings of one type of input source to another type.
struct AutomapTemplate_t {
    std::string sFromType;
    std::string sToType;
    std::vector<ComponentRemapping_t> remappings;
};

/// Turns the "remapping" of an input profile into layouts, with the runtime's templates and global
/// rules. Every failure is logged, and costs only the entry or the layout that it is in.
class CRemappingParser {
public:
    /// The input profile of a controller type, or the null value.
    using ProfileLookup = std::function<Json::Value(const std::string& sControllerType)>;

    void LoadAutomapTemplates(CVRResourcesLatest& resources);
    void LoadGlobalRemappings(CVRResourcesLatest& resources);

    /// Replaces the type's layouts; true when none had an error. Until the drivers are loaded, an
    /// unknown type may still come and is not logged.
    bool ParseRemappingData(ControllerTypeInfo_t& type, const ProfileLookup& findProfile,
                            bool bDriversLoaded) const;

private:
    struct Draft_t;

    bool AddAutoremapping(Draft_t& draft, const Json::Value& entry) const;
    bool AddAutoremappingTarget(Draft_t& draft, const Json::Value& entry,
                                const std::string& sTarget, const std::string& sGroup) const;
    void SubstituteVariables(ComponentRemapping_t& rule, const Json::Value& variables) const;
    void AddGlobalRemappings(Draft_t& draft) const;

    std::vector<AutomapTemplate_t> m_templates;
    Json::Value m_defaultParameters;
    std::vector<ComponentRemapping_t> m_globalRemappings;
};
