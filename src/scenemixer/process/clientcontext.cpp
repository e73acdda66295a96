/*
 * Holds what the compositor knows of one client: its process, its own number as a user of the
 * camera stream, and the name it is logged under. The name is set on connecting and may be read
 * from other threads, so both sides take the mutex.
 */
#include "scenemixer/process/clientcontext.h"

#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

/// Above the compositor's own users of the stream.
constexpr uint64_t k_ulFirstClientStreamUser = 0x100;

uint64_t NextCameraStreamUser() {
    // Atomic, so contexts made at the same time still get different numbers: 256, then 257 and so
    // on.
    static std::atomic<uint64_t> s_ulNext = k_ulFirstClientStreamUser;
    return s_ulNext++;
}

} // namespace

CSceneMixerClientContext::CSceneMixerClientContext(uint32_t unProcessId,
                                                   SharedResourceManager& manager,
                                                   CGraphicsDevice& device)
    : unProcessId(unProcessId), ulCameraStreamUser(NextCameraStreamUser()),
      resources(unProcessId, manager, device) {}

void CSceneMixerClientContext::SetConnectInfo(const std::string& sExecutablePath,
                                              const std::string& sInitInfo,
                                              vr::EVRApplicationType eType) {
    eApplicationType = eType;
    Json::Value info;
    // Empty init info is not an error and is not parsed; the name then comes from the executable,
    // so room.exe becomes room.
    if (std::string sError;
        !sInitInfo.empty() && Json_ParseString(sInitInfo, info, &sError) != JsonResult_Ok)
        LogInfo("Unable to parse init info. Options will be ignored\n");

    const std::scoped_lock lock(m_mutex);
    m_sShortName = JsonGetString(info, "short_name", StripExtension(GetFileName(sExecutablePath)));
}

std::string CSceneMixerClientContext::GetName() const {
    const std::scoped_lock lock(m_mutex);
    // Formatted into a new string under the lock, so the caller holds no reference to the member.
    // Names are cut at 1000 characters.
    return FormatString("%.1000s (%d)", m_sShortName.c_str(), unProcessId);
}
