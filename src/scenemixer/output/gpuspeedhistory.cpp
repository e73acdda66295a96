/*
 * Keeps up to ten measured GPU speeds in the settings, tied to the adapter name and driver version
 * they belong to. The constructor loads them if identity and format match; GetThreshold(), Add()
 * and AverageAndSave() then work on the list in memory. Only AverageAndSave() writes, so a speed
 * passed to Add() is lost without it.
 */
#include "scenemixer/output/gpuspeedhistory.h"

#include "tandril/settings.h"
#include "vrcommon/hostsystem/displayinfo.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr int32_t k_nMaxSpeeds = 10;
constexpr int32_t k_nFormatVersion = 2;
constexpr size_t k_unMaxTextLength = 63;

std::string GetSpeedKey(int32_t nIndex) {
    return FormatString("gpuSpeed%d", nIndex);
}

std::string ReadText(vr::IVRSettings& settings, const char* pchKey) {
    // The extra character holds the terminating null. OfAdapter() cuts its texts to the same 63
    // characters, since a longer one could never equal what is read back here.
    char rchText[k_unMaxTextLength + 1] = "";
    settings.GetString(k_pchGpuSpeedSection, pchKey, rchText, sizeof(rchText));
    return rchText;
}

std::string FindDriverVersion(const std::string& sAdapter) {
    const CDisplayInfo& displays = GetDisplayInfo();
    // A headset that is listed as a display settles the question, without a look at the adapter's
    // name.
    if (displays.GetHmdDisplayIndex() >= 0)
        return displays.GetHmdAdapterDriverVersion();

    const DisplayRecord_t* pBest = nullptr;
    for (int32_t nIndex = 0; nIndex < displays.GetDisplayCount(); ++nIndex) {
        const DisplayRecord_t* pDisplay = displays.GetDisplay(nIndex);
        // The first display on the adapter is taken, and gives way only to a primary one found
        // later.
        if (StringEqualsIgnoreCase(pDisplay->sAdapterDescription, sAdapter) &&
            (!pBest || (pDisplay->bPrimary && !pBest->bPrimary))) {
            pBest = pDisplay;
        }
    }
    return pBest ? pBest->sDriverVersion : "";
}

} // namespace

GpuIdentity_t GpuIdentity_t::OfAdapter(const std::string& sDescription) {
    GpuIdentity_t gpu;
    gpu.sVendor = sDescription.substr(0, k_unMaxTextLength);
    gpu.sDriver = FindDriverVersion(gpu.sVendor).substr(0, k_unMaxTextLength);
    // A fixed text lets an undetected driver compare equal on the next run, so its history is
    // kept.
    if (gpu.sDriver.empty())
        gpu.sDriver = "Unknown";
    return gpu;
}

CGpuSpeedHistory::CGpuSpeedHistory(vr::IVRSettings& settings, GpuIdentity_t gpu)
    : m_settings(settings), m_gpu(std::move(gpu)) {
    if (!IsStoredForThisGpu())
        return;
    // A count of 0 or less loads nothing, and one that is too large is capped at ten.
    const int32_t nCount =
        std::min(settings.GetInt32(k_pchGpuSpeedSection, "gpuSpeedCount"), k_nMaxSpeeds);
    for (int32_t nIndex = 0; nIndex < nCount; ++nIndex) {
        const int32_t nSpeed = settings.GetInt32(k_pchGpuSpeedSection, GetSpeedKey(nIndex).c_str());
        // The same rule as in Add(), so that a zero or negative entry can't pull the mean down.
        if (nSpeed > 0)
            m_speeds.push_back(nSpeed);
    }
}

bool CGpuSpeedHistory::IsStoredForThisGpu() const {
    const std::string sVendor = ReadText(m_settings, "gpuSpeedVendor");
    const std::string sDriver = ReadText(m_settings, "gpuSpeedDriver");
    if (sVendor != m_gpu.sVendor || sDriver != m_gpu.sDriver) {
        LogInfo("Resetting GPU data due to GPU change. Was \"%s\" driver \"%s\". Is now \"%s\" "
                "driver \"%s\"\n",
                sVendor.c_str(), sDriver.c_str(), m_gpu.sVendor.c_str(), m_gpu.sDriver.c_str());
        return false;
    }
    const int32_t nVersion = m_settings.GetInt32(k_pchGpuSpeedSection, "gpuSpeedVersion");
    if (nVersion != k_nFormatVersion) {
        LogInfo("Resetting GPU data due to new version. Was v%d, is now v%d.\n", nVersion,
                k_nFormatVersion);
    }
    return nVersion == k_nFormatVersion;
}

int32_t CGpuSpeedHistory::GetThreshold() const {
    // A best speed of 400 gives 360. The lower bound matters for a best of 1, which would truncate
    // to 0, and MeasureBest() takes 0 as no threshold.
    return IsEmpty() ? 0 : std::max(static_cast<int32_t>(std::ranges::max(m_speeds) * 0.9f), 1);
}

void CGpuSpeedHistory::Add(int32_t nSpeed) {
    if (m_speeds.size() == k_nMaxSpeeds)
        m_speeds.erase(m_speeds.begin());
    if (nSpeed > 0)
        m_speeds.push_back(nSpeed);
}

int32_t CGpuSpeedHistory::AverageAndSave() {
    const auto nCount = static_cast<int32_t>(m_speeds.size());
    // Six speeds lose one at each end, ten lose two, and five or fewer lose none. Of 100, 400,
    // 410, 420, 430 and 900 the middle four count: 1660 / 4 = 415.
    const int32_t nOutliers = nCount > 5 ? nCount / 4 : 0; // At each end.
    const int32_t nAveraged = nCount - 2 * nOutliers;
    // A copy is sorted because m_speeds must stay in order of age, for Add() to drop the oldest.
    std::vector<int32_t> sorted = m_speeds;
    std::ranges::sort(sorted);
    const auto nAverage = static_cast<int32_t>(
        std::accumulate(sorted.begin() + nOutliers, sorted.end() - nOutliers, int64_t{0}) /
        nAveraged);
    LogInfo("GPU speed from average of %d median samples: %d\n", nAveraged, nAverage);

    m_settings.SetInt32(k_pchGpuSpeedSection, "gpuSpeedVersion", k_nFormatVersion);
    m_settings.SetString(k_pchGpuSpeedSection, "gpuSpeedVendor", m_gpu.sVendor.c_str());
    m_settings.SetString(k_pchGpuSpeedSection, "gpuSpeedDriver", m_gpu.sDriver.c_str());
    m_settings.SetInt32(k_pchGpuSpeedSection, "gpuSpeedHorsepower", nAverage);
    m_settings.SetInt32(k_pchGpuSpeedSection, "gpuSpeedCount", nCount);
    // Runs over all ten keys, so that entries left by a longer list are removed.
    for (int32_t nIndex = 0; nIndex < k_nMaxSpeeds; ++nIndex) {
        const std::string sKey = GetSpeedKey(nIndex);
        if (nIndex < nCount)
            m_settings.SetInt32(k_pchGpuSpeedSection, sKey.c_str(), m_speeds[nIndex]);
        else
            m_settings.RemoveKeyInSection(k_pchGpuSpeedSection, sKey.c_str());
    }
    return nAverage;
}
