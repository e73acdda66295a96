#include "trackhub/webinterface/webrefusals.h"

#include <string>

void CWebRefusals::Log(std::string_view svMethod, std::string_view svPath,
                       std::string_view svReason) {
    const std::string sKind =
        std::string(svMethod) + " " + std::string(svPath) + ": " + std::string(svReason);
    m_kinds.ForKind(sKind).Log(LogLevel_Warning, "[Web] Refused %s\n", sKind.c_str());
}
