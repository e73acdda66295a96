#pragma once

#include "trackhub/input/remapping/remappinglayout.h"

#include <optional>

/// What conditions can ask about a pair of input sources.
struct RemapSourceInfo_t {
    std::string sTargetType;
    Json::Value targetSource; ///< Its entry in the profile; null when there is none.
    bool bTargetProfileHasFromSource = false;
};

/// Logs what is wrong with the entry. The two names serve only for that.
std::optional<ComponentRemapping_t> LoadRemappingFromJSON(const Json::Value& entry,
                                                          const std::string& sFromType,
                                                          const std::string& sToType);

/// "/input/trackpad" for "/user/hand/left/input/trackpad"; empty for a path without "/input/".
std::string GetInputSourcePath(const std::string& sPath);

/// The type that templates know a profile's input source by: a trigger that senses force is
/// "force".
std::string GetRemapSourceType(const Json::Value& source);

RemapSourceInfo_t GetRemapSourceInfo(const Json::Value& targetProfile,
                                     const std::string& sFromSource,
                                     const std::string& sTargetSource);

bool EvaluateRemappingCondition(const RemapSourceInfo_t& info, const ComponentRemapping_t& rule);

/// With bMirror the same rule for the other hand goes before it.
void AppendRemapping(RemappingLayout_t& layout, ComponentRemapping_t rule, bool bMirror);
