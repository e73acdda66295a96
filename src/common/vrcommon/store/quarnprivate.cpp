#include "vrcommon/store/quarnprivate.h"

#include "vrcore/log.h"
#include "vrcore/process.h"

#include <optional>
#include <string>

namespace {

std::optional<CQuarnLumetraPrivate002> s_private;

} // namespace

bool CQuarnLumetraPrivate001::StartMenuShell() {
    if (m_pStore)
        return m_pStore->StartMenuShell();
    IQuarnUtils* pUtils = QuarnUtils();
    return pUtils && pUtils->ShowDashboardInHeadset();
}

void CQuarnLumetraPrivate001::VRConnectionReady(const char* pchToken, uint32_t unLength) {
    if (m_pStore)
        m_pStore->VRConnectionReady(pchToken, unLength);
    else if (!ShellOpen(std::string("quarn://vr_connection_ready/").append(pchToken, unLength)))
        LogWithLevel(LogLevel_Error, "[Quarn] Unable to open the connection-ready URL");
}

IQuarnLumetraPrivate002* QuarnLumetraPrivate() {
    return s_private ? &*s_private : nullptr;
}

void CreateQuarnPrivateInterfaces() {
    s_private.emplace();
}

void DeleteQuarnPrivateInterfaces() {
    s_private.reset();
}
