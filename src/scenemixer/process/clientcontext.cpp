#include "scenemixer/process/clientcontext.h"

#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

CSceneMixerClientContext::CSceneMixerClientContext(uint32_t unProcessId,
                                                   SharedResourceManager& manager,
                                                   CGraphicsDevice& device)
    : unProcessId(unProcessId), resources(unProcessId, manager, device) {}

void CSceneMixerClientContext::SetConnectInfo(const std::string& sExecutablePath,
                                              const std::string& sInitInfo,
                                              vr::EVRApplicationType eType) {
    eApplicationType = eType;
    Json::Value info;
    if (std::string sError;
        !sInitInfo.empty() && Json_ParseString(sInitInfo, info, &sError) != JsonResult_Ok)
        LogInfo("Unable to parse init info. Options will be ignored\n");

    const std::scoped_lock lock(m_mutex);
    m_sShortName = JsonGetString(info, "short_name", StripExtension(GetFileName(sExecutablePath)));
}

std::string CSceneMixerClientContext::GetName() const {
    const std::scoped_lock lock(m_mutex);
    return FormatString("%.1000s (%d)", m_sShortName.c_str(), unProcessId);
}
