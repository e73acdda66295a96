#include "trackhub/core/clients/appcorecontext.h"

#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

/// The kinds of client that a system process is when it serves the applications rather than
/// being one of them: the compositor, the dashboard and the web helper. The status application
/// and the start-up helper are system processes too, but a person runs them.
constexpr vr::EVRApplicationType k_helperTypes[] = {
    vr::VRApplication_Background,
    vr::VRApplication_Overlay,
    vr::VRApplication_WebHelper,
};

} // namespace

std::string CAppCoreContext::GetName() const {
    const std::string sProgram = GetFileName(GetExecutablePath());
    return FormatString("%s (%u)", sProgram.empty() ? "unknown" : sProgram.c_str(), m_unProcessId);
}

bool CAppCoreContext::KeepsServerRunning() const {
    if (IsService())
        return false;
    const std::scoped_lock lock(m_mutex);
    return !JsonGetBool(m_identity.startupInfo, "is_system_process") ||
           std::ranges::find(k_helperTypes, m_identity.eType) == std::end(k_helperTypes);
}
