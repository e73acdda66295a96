#pragma once

#include "tandril/inputenums.h"

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

// What an action manifest declares, and the words that it uses. Reading a word ignores case.

enum EActionScope : int32_t {
    ActionScope_ActionSet = 0,
    ActionScope_Application = 1,
    ActionScope_Global = 2,
};

enum EActionDirection : int32_t {
    ActionDirection_In = 0,
    ActionDirection_Out = 1,
};

enum EActionRequirement : int32_t {
    ActionRequirement_Optional = 0,
    ActionRequirement_Suggested = 1,
    ActionRequirement_Mandatory = 2,
};

/// How a binding editor presents the set: per hand, mirrored, or not at all.
enum EActionSetUsage : uint8_t {
    ActionSetUsage_LeftRight = 0,
    ActionSetUsage_Single = 1,
    ActionSetUsage_Hidden = 2,
    ActionSetUsage_Unknown = 255,
};

enum EActionOptionType : int32_t {
    ActionOptionType_Unknown = -1,
    ActionOptionType_Bool = 0,
    ActionOptionType_String = 1,
};

struct InputAction_t {
    std::string sName;     ///< In lower case, as "/actions/main/in/grab".
    std::string sSkeleton; ///< As written; only skeleton actions have one.
    std::string sLocalizedName;
    vr::EInputActionType eType = vr::InputActionType_None;
    EActionScope eScope = ActionScope_ActionSet;
    EActionDirection eDirection = ActionDirection_In;
    EActionRequirement eRequirement = ActionRequirement_Suggested;
    bool bHideCallout = false;
};

/// Actions that an application switches on and off together.
struct CInputActionSet {
    std::string sName; ///< In lower case, as "/actions/main".
    std::string sLocalizedName;
    std::string sDisplayWith;
    EActionSetUsage eUsage = ActionSetUsage_Unknown;
    std::vector<InputAction_t> actions;
    /// The set's bindings are loaded only while all of the first are on, and none of the second.
    std::vector<std::string> requiredOptions;
    std::vector<std::string> forbiddenOptions;
};

/// A choice that the application offers and a binding file makes.
struct ActionManifestOption_t {
    std::string sName;
    std::string sLocalizedName;
    EActionOptionType eType = ActionOptionType_Bool;
    Json::Value defaultValue;
};

vr::EInputActionType ActionTypeFromString(std::string_view svName);
EActionScope ActionScopeFromString(std::string_view svName);
EActionRequirement ActionRequirementFromString(std::string_view svName);
EActionSetUsage ActionSetUsageFromString(std::string_view svName);
EActionOptionType ActionOptionTypeFromString(std::string_view svName);

const char* ActionTypeToString(vr::EInputActionType eType);
const char* ActionScopeToString(EActionScope eScope);
const char* ActionRequirementToString(EActionRequirement eRequirement);
const char* ActionSetUsageToString(EActionSetUsage eUsage);
const char* ActionOptionTypeToString(EActionOptionType eType);
