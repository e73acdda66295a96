#include "vrcommon/input/actionbindingcategory.h"

#include "vrcommon/input/nametable.h"

namespace {

constexpr NamedValue_t<EActionBindingCategory> k_categories[] = {
    {ActionBindingCategory_Legacy, "legacy"},
    {ActionBindingCategory_LumetraInput, "lumetra_input"},
    {ActionBindingCategory_OpenXR, "openxr"},
};

} // namespace

EActionBindingCategory ActionBindingCategoryFromString(std::string_view svName) {
    return ValueOfName(k_categories, svName, ActionBindingCategory_Unknown);
}

const char* ActionBindingCategoryToString(EActionBindingCategory eCategory) {
    return NameOfValue(k_categories, eCategory, "unknown");
}
