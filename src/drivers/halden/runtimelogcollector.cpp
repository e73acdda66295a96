#include "drivers/halden/runtimelogcollector.h"

#include "outside/libovrtypes.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

/// What the runtime says, over and over, while the headset is away.
constexpr std::array<std::string_view, 4> k_rgsvDisconnectNoise = {
    "-1003", "-3003", "HMD no longer present", "ovr_SubmitFrame failed: Disconnected"};

bool IsDisconnectNoise(std::string_view svMessage) {
    for (const std::string_view svNoise : k_rgsvDisconnectNoise) {
        if (svMessage.find(svNoise) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

CRuntimeLogCollector& CRuntimeLogCollector::Get() {
    static CRuntimeLogCollector s_collector;
    return s_collector;
}

void CRuntimeLogCollector::OnRuntimeLog(uintptr_t, int32_t nLevel, const char* pchMessage) {
    Get().Add(nLevel, pchMessage);
}

void CRuntimeLogCollector::SetDriverLog(vr::IVRDriverLog* pLog) {
    const std::lock_guard lock(m_mutex);
    m_pLog = pLog;
}

void CRuntimeLogCollector::StopCollecting() {
    const std::lock_guard lock(m_mutex);
    m_bCollecting = false;
    m_collected.clear();
}

std::vector<std::string> CRuntimeLogCollector::TakeCollectedMessages() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_collected, {});
}

std::string CRuntimeLogCollector::GetLastErrorText() const {
    const std::lock_guard lock(m_mutex);
    return m_sLastErrorText;
}

void CRuntimeLogCollector::Add(int32_t nLevel, const char* pchMessage) {
    if (!pchMessage)
        return;
    const std::string_view svMessage = pchMessage;
    const std::lock_guard lock(m_mutex);
    if (m_bCollecting)
        m_collected.emplace_back(svMessage);
    if (nLevel == k_nOvrLogLevelError)
        m_sLastErrorText = svMessage;
    if (!m_pLog || IsDisconnectNoise(svMessage))
        return;
    std::string sLine(svMessage.substr(0, k_unMaxLineLength));
    sLine += '\n';
    m_pLog->Log(sLine.c_str());
}
