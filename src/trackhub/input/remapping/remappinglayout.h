#pragma once

#include "vrcommon/input/simulaterendermodel.h"

#include <json/value.h>

#include <string>
#include <vector>

/// One rule that rewrites a binding's use of a component. With an input it applies to that input of
/// that mode, with only a mode to every source in that mode, with neither to anything at the path.
struct ComponentRemapping_t {
    std::string sFromPath;
    std::string sFromMode;
    std::string sFromInput;
    std::string sToPath;
    std::string sToMode;
    Json::Value toParameters;
    std::vector<std::string> toInputs;
    std::string sParametersMode;
    std::string sParametersModification;
    std::string sRemappingMode;
    std::string sMultipleGroup; ///< Of the "multiple" rules of a group, a binding gets at most one.
    std::string sCondition;

    bool IsDelete() const { return sRemappingMode == "delete"; }
    bool IsMultiple() const { return sRemappingMode == "multiple"; }
};

/// How a binding for another controller type becomes one for the type that has this layout.
struct RemappingLayout_t {
    std::string sFromControllerType;
    int32_t nPriority = 0;
    std::vector<ComponentRemapping_t> remappings;
    bool bSimulateControllerType = true;
    ESimulateRenderModel eSimulateRenderModel = ESimulateRenderModel::NameOnly;
    bool bSimulateHmd = true;
    bool bIncludeGlobalRemappings = false;
};
