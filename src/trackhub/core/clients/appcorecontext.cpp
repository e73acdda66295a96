#include "trackhub/core/clients/appcorecontext.h"

#include "vrcore/paths.h"
#include "vrcore/strings.h"

std::string CAppCoreContext::GetName() const {
    const std::string sProgram = GetFileName(GetExecutablePath());
    return FormatString("%s (%u)", sProgram.empty() ? "unknown" : sProgram.c_str(), m_unProcessId);
}
