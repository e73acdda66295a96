#pragma once

#include <json/value.h>

#include <string>
#include <vector>

/// One rule that rewrites a binding's use of a component.
struct ComponentRemapping_t {
    std::string sFromPath;
    std::string sToPath;
};

/// How a binding for another controller type becomes one for the type that has this layout.
struct RemappingLayout_t {
    std::string sFromControllerType;
    std::vector<ComponentRemapping_t> remappings;
};
