#include "vrcommon/paths/pathtext.h"

#include "vrcore/strings.h"

std::string SanitizePathComponent(std::string_view svText) {
    static constexpr std::string_view k_svKept = "abcdefghijklmnopqrstuvwxyz0123456789-./_";
    std::string sText = StringToLower(svText);
    std::erase_if(sText, [](char ch) { return k_svKept.find(ch) == std::string_view::npos; });
    return sText;
}
