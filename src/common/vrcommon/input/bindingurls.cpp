#include "vrcommon/input/bindingurls.h"

#include "vrcommon/input/nametable.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/version.h"

namespace {

constexpr NamedValue_t<EActionBindingCategory> k_keySuffixes[] = {
    {ActionBindingCategory_Legacy, "_legacy"},
    {ActionBindingCategory_LumetraInput, "_lumetrainput"},
    {ActionBindingCategory_OpenXR, "_openxr"},
};

std::string BuildKey(std::string_view svControllerType, const char* pchName,
                     EActionBindingCategory eCategory) {
    return std::string(svControllerType) + FormatString("_%u_%s%s", GetRuntimeStoreAppId(), pchName,
                                                        NameOfValue(k_keySuffixes, eCategory, ""));
}

} // namespace

std::string BuildAutosaveBindingUrl(std::string_view svControllerType,
                                    EActionBindingCategory eCategory) {
    return BuildKey(svControllerType, "AutosaveURL", eCategory);
}

std::string BuildCurrentBindingUrl(std::string_view svControllerType,
                                   EActionBindingCategory eCategory) {
    return BuildKey(svControllerType, "CurrentURL", eCategory);
}

std::string BuildPreviousBindingUrl(std::string_view svControllerType,
                                    EActionBindingCategory eCategory) {
    return BuildKey(svControllerType, "PreviousURL", eCategory);
}

std::string BuildNeedToUpdateAutosaveKey(std::string_view svControllerType,
                                         EActionBindingCategory eCategory) {
    return BuildKey(svControllerType, "NeedToUpdateAutosave", eCategory);
}

bool IsCraftyardUrl(std::string_view svUrl) {
    return StringHasPrefix(svUrl, k_svCraftyardUrlPrefix);
}

uint64_t GetCraftyardItemIdFromUrl(std::string_view svUrl) {
    return IsCraftyardUrl(svUrl) ? StringToUint64(svUrl.substr(k_svCraftyardUrlPrefix.size())) : 0;
}

std::string GetBindingFileName(std::string_view svAppKey, std::string_view svControllerType) {
    using namespace std::string_view_literals;
    const std::string sName = std::string(svAppKey) + "_" + std::string(svControllerType) + ".json";
    return sName.find_first_of("/\\\0"sv) == std::string::npos ? sName : "";
}

std::string GetUserBindingFilePath(std::string_view svAppKey, std::string_view svControllerType) {
    const std::string sName = GetBindingFileName(svAppKey, svControllerType);
    return sName.empty() ? "" : JoinPath4(GetUserDocumentsPath(), "lumetra", "input", sName);
}
