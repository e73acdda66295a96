/*
 * Turns the runtime's screenshot events into screenshot requests and entries in the store client's
 * library. A trigger requests a screenshot and leaves its handle in m_unPendingScreenshot, where 0
 * means that none is pending. The taken event with that handle submits the files, and a taken or
 * failed event with it clears the handle. A screenshot submitted to the dashboard goes to the
 * library without that match. Where an interface is missing, the step ends quietly.
 */
#include "menushell/app/screenshotmanager.h"

#include "outside/quarninterfaces.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcore/environment.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <array>
#include <ctime>

namespace {

constexpr uint32_t k_unFileNameSize = 260;
constexpr int32_t k_nTypeWithoutSettings = vr::VRScreenshotType_Stereo;

template <typename Interface>
Interface* GetInterface(const char* pchVersion) {
    return static_cast<Interface*>(vr::VR_GetGenericInterface(pchVersion, nullptr));
}

// The first variable that is set and not empty wins, TEMP before TMP; otherwise the current
// directory is used.
std::string GetTemporaryFolder() {
    for (const char* pchName : {"TEMP", "TMP"})
        if (std::string sFolder = GetEnvironmentVariableAsString(pchName); !sFolder.empty())
            return sFolder;
    return "./";
}

/// As Wed_Mar_25_10-06-46_2026: no blank, colon or slash, which file names avoid.
std::string GetTimeText() {
    const std::string sTime = FormatLocalTime("%a %b %d %H:%M:%S %Y", std::time(nullptr));
    return ReplaceAll(ReplaceAll(ReplaceAll(sTime, " ", "_"), ":", "-"), "/", "-");
}

} // namespace

// The search resumes behind each inserted text, so a replacement that contains the searched text
// cannot loop: "a" to "aa" in "aba" gives "aabaa". An empty search text would match everywhere and
// is turned away first.
std::string ReplaceAll(std::string sText, std::string_view svSearch,
                       std::string_view svReplacement) {
    if (svSearch.empty())
        return sText;
    for (size_t unAt = sText.find(svSearch); unAt != std::string::npos;
         unAt = sText.find(svSearch, unAt + svReplacement.size())) {
        sText.replace(unAt, svSearch.size(), svReplacement);
    }
    return sText;
}

// With TEMP as /tmp, the names are /tmp/Screenshot_Wed_Mar_25_10-06-46_2026 and the same with _VR
// at the end. Both share one reading of the clock, so they always belong together.
CMenuShellScreenshotManager::FileNames_t CMenuShellScreenshotManager::MakeFileNames() {
    const std::string sBase = GetTemporaryFolder() + "/Screenshot_" + GetTimeText();
    return {sBase, sBase + "_VR"};
}

void CMenuShellScreenshotManager::OnScreenshotTriggered() {
    VR_TRACE_SCOPE("CMenuShellScreenshotManager::OnScreenshotTriggered", "%s", "");
    auto* pSettings = GetInterface<vr::IVRSettings>(vr::IVRSettings_Version);
    if (!pSettings || !pSettings->GetBool("userinterface", "screenshots"))
        return;
    const FileNames_t names = MakeFileNames();
    pSettings = GetInterface<vr::IVRSettings>(vr::IVRSettings_Version);
    // Falls back to stereo when the settings can no longer be had at this second lookup.
    const int32_t nType =
        pSettings ? pSettings->GetInt32("userinterface", "screenshotType") : k_nTypeWithoutSettings;
    if (auto* pScreenshots = GetInterface<vr::IVRScreenshots>(vr::IVRScreenshots_Version)) {
        pScreenshots->RequestScreenshot(&m_unPendingScreenshot,
                                        static_cast<vr::EVRScreenshotType>(nType),
                                        names.sFileName.c_str(), names.sVRFileName.c_str());
    }
}

void CMenuShellScreenshotManager::OnScreenshotTaken(vr::ScreenshotHandle_t unScreenshot) {
    VR_TRACE_SCOPE("CMenuShellScreenshotManager::OnScreenshotTaken", "%u", unScreenshot);
    // The test for 0 keeps an event with handle 0 from matching the state in which nothing is
    // pending.
    if (m_unPendingScreenshot == 0 || unScreenshot != m_unPendingScreenshot)
        return;
    SubmitScreenShotToQuarn(m_unPendingScreenshot);
    // Cleared after the submission, so that a repeated event for the same screenshot adds no
    // second entry.
    m_unPendingScreenshot = 0;
}

void CMenuShellScreenshotManager::OnScreenshotFailed(vr::ScreenshotHandle_t unScreenshot) {
    // Needs no test for 0: clearing a handle that is already 0 changes nothing.
    if (unScreenshot == m_unPendingScreenshot)
        m_unPendingScreenshot = 0;
}

void CMenuShellScreenshotManager::OnScreenshotSubmitted(vr::ScreenshotHandle_t unScreenshot) {
    VR_TRACE_SCOPE("CMenuShellScreenshotManager::OnScreenshotSubmitted", "%u", unScreenshot);
    // Leaves the pending handle alone, so a request of our own that is still under way is not
    // lost.
    SubmitScreenShotToQuarn(unScreenshot);
}

void CMenuShellScreenshotManager::SubmitScreenShotToQuarn(vr::ScreenshotHandle_t unScreenshot) {
    VR_TRACE_SCOPE("CMenuShellScreenshotManager::SubmitScreenShotToQuarn", "%u", unScreenshot);
    auto* pScreenshots = GetInterface<vr::IVRScreenshots>(vr::IVRScreenshots_Version);
    if (!pScreenshots)
        return;
    vr::EVRScreenshotError eError = vr::VRScreenshotError_None;
    // The type and both file names share eError, and each query runs only if those before it
    // succeeded. One failure therefore means no entry at all, rather than one with an empty name.
    const vr::EVRScreenshotType eType =
        pScreenshots->GetScreenshotPropertyType(unScreenshot, &eError);
    std::array<char, k_unFileNameSize> fileName{};
    std::array<char, k_unFileNameSize> vrFileName{};
    if (eError == vr::VRScreenshotError_None)
        pScreenshots->GetScreenshotPropertyFilename(unScreenshot, vr::VRScreenshotFile_Preview,
                                                    fileName.data(), k_unFileNameSize, &eError);
    if (eError == vr::VRScreenshotError_None)
        pScreenshots->GetScreenshotPropertyFilename(unScreenshot, vr::VRScreenshotFile_VR,
                                                    vrFileName.data(), k_unFileNameSize, &eError);
    if (eError != vr::VRScreenshotError_None)
        return;
    // Without the store client's interface for the user, the files stay where they are and no
    // entry is made.
    if (IQuarnScreenshots* pStore = FindQuarnInterface<IQuarnScreenshots, EQuarnScope::User>())
        pStore->AddVRScreenshotToLibrary(eType, fileName.data(), vrFileName.data());
}
