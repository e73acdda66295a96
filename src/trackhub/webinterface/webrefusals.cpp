#include "trackhub/webinterface/webrefusals.h"

void CWebRefusals::Log(std::string_view svMethod, std::string_view svPath,
                       std::string_view svReason) {
    const std::string sKind =
        std::string(svMethod) + " " + std::string(svPath) + ": " + std::string(svReason);
    CLogFlood* pFlood = &m_otherKinds;
    {
        const std::scoped_lock lock(m_mutex);
        auto found = m_kinds.find(sKind);
        if (found == m_kinds.end() && m_kinds.size() < k_unMostKinds)
            found = m_kinds.emplace(sKind, std::make_unique<CLogFlood>()).first;
        if (found != m_kinds.end())
            pFlood = found->second.get();
    }
    pFlood->Log(LogLevel_Warning, "[Web] Refused %s\n", sKind.c_str());
}
