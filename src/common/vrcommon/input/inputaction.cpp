#include "vrcommon/input/inputaction.h"

#include "vrcommon/input/nametable.h"

namespace {

constexpr NamedValue_t<vr::EInputActionType> k_types[] = {
    {vr::InputActionType_Boolean, "boolean"},   {vr::InputActionType_Vector1, "vector1"},
    {vr::InputActionType_Vector2, "vector2"},   {vr::InputActionType_Vector3, "vector3"},
    {vr::InputActionType_Pose, "pose"},         {vr::InputActionType_SimpleHaptic, "vibration"},
    {vr::InputActionType_Skeleton, "skeleton"}, {vr::InputActionType_EyeTracking, "eyetracking"},
};

constexpr NamedValue_t<EActionScope> k_scopes[] = {
    {ActionScope_ActionSet, "actionset"},
    {ActionScope_Application, "application"},
    {ActionScope_Global, "global"},
};

constexpr NamedValue_t<EActionRequirement> k_requirements[] = {
    {ActionRequirement_Optional, "optional"},
    {ActionRequirement_Suggested, "suggested"},
    {ActionRequirement_Mandatory, "mandatory"},
};

constexpr NamedValue_t<EActionSetUsage> k_usages[] = {
    {ActionSetUsage_LeftRight, "leftright"},
    {ActionSetUsage_Single, "single"},
    {ActionSetUsage_Hidden, "hidden"},
};

constexpr NamedValue_t<EActionOptionType> k_optionTypes[] = {
    {ActionOptionType_Bool, "bool"},
    {ActionOptionType_String, "string"},
};

} // namespace

vr::EInputActionType ActionTypeFromString(std::string_view svName) {
    return ValueOfName(k_types, svName, vr::InputActionType_None);
}

EActionScope ActionScopeFromString(std::string_view svName) {
    return ValueOfName(k_scopes, svName, ActionScope_ActionSet);
}

EActionRequirement ActionRequirementFromString(std::string_view svName) {
    return ValueOfName(k_requirements, svName, ActionRequirement_Suggested);
}

EActionSetUsage ActionSetUsageFromString(std::string_view svName) {
    return ValueOfName(k_usages, svName, ActionSetUsage_Unknown);
}

EActionOptionType ActionOptionTypeFromString(std::string_view svName) {
    return ValueOfName(k_optionTypes, svName, ActionOptionType_Unknown);
}

const char* ActionTypeToString(vr::EInputActionType eType) {
    return NameOfValue(k_types, eType, "boolean");
}

const char* ActionScopeToString(EActionScope eScope) {
    return NameOfValue(k_scopes, eScope, "actionset");
}

const char* ActionRequirementToString(EActionRequirement eRequirement) {
    return NameOfValue(k_requirements, eRequirement, "optional");
}

const char* ActionSetUsageToString(EActionSetUsage eUsage) {
    return NameOfValue(k_usages, eUsage, "unknown");
}

const char* ActionOptionTypeToString(EActionOptionType eType) {
    return NameOfValue(k_optionTypes, eType, "unknown");
}
