#pragma once

#include <cstdint>
#include <string_view>

/// How an application takes its input. Manifests and binding files each have one.
enum EActionBindingCategory : int32_t {
    ActionBindingCategory_Unknown = 0,
    ActionBindingCategory_Legacy = 1,
    ActionBindingCategory_LumetraInput = 2,
    ActionBindingCategory_OpenXR = 3,
};

/// Ignores case. Any other text is the unknown category.
EActionBindingCategory ActionBindingCategoryFromString(std::string_view svName);
const char* ActionBindingCategoryToString(EActionBindingCategory eCategory);
