/*
 * Keeps a snapshot of the settings that frames need, combining the general sections with the
 * overrides stored under the scene application's key. Refresh compares the scene process, its key
 * and the change counts of three sections with those of the last read, and reads again only if
 * something differs. The result is then swapped in under a mutex, from which Get hands out copies.
 */
#include "scenemixer/frameloop/framesettings.h"

#include "tandril/applications.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

#include <array>
#include <string_view>

using namespace vr_internal;

namespace {

/// Such an application shows a flat game on a screen, which has no motion of its own to smooth.
constexpr std::string_view k_svDesktopGamePrefix = "kestrum.quarn.desktopgame.";

enum EOverride : int32_t { Override_On = 1, Override_Off = 2, Override_Forced = 3 };

// Tells a key that cannot be read from a stored 0, which a plain GetInt32 would not.
std::optional<int32_t> FindInt32(const std::string& sSection, const char* pchKey) {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nValue = VRSettings()->GetInt32(sSection.c_str(), pchKey, &eError);
    return eError == vr::VRSettingsError_None ? std::optional(nValue) : std::nullopt;
}

EMotionSmoothingMode OverrideMotionSmoothing(EMotionSmoothingMode eMode, const std::string& sKey) {
    // Checked first, so for these applications even a forced override has no effect.
    if (sKey.starts_with(k_svDesktopGamePrefix))
        return EMotionSmoothingMode::Off;
    switch (FindInt32(sKey, "motionSmoothingOverride").value_or(0)) {
    case Override_On:
        return EMotionSmoothingMode::On;
    case Override_Off:
        return EMotionSmoothingMode::Off;
    case Override_Forced:
        return EMotionSmoothingMode::Forced;
    default:
        // An unset override arrives here as 0 and, like an unknown value, keeps the general
        // setting.
        return eMode;
    }
}

void ApplyApplicationSettings(FrameSettings_t& settings, const std::string& sKey) {
    const std::optional<int32_t> nSharpening = FindInt32(sKey, "sharpeningOverride");
    // Unset, 3 or another number leaves the general setting alone.
    if (nSharpening == Override_On || nSharpening == Override_Off)
        settings.bSharpening = nSharpening == Override_On;

    settings.bDisableAsync = VRSettings()->GetBool(sKey.c_str(), "disableAsync");
    settings.eMotionSmoothing = OverrideMotionSmoothing(settings.eMotionSmoothing, sKey);
    // Follows the override above, since forcing depends on the final mode.
    settings.pacing = {
        .bForceMotionSmoothing = settings.eMotionSmoothing == EMotionSmoothingMode::Forced,
        .nFramesToThrottle = FindInt32(sKey, "framesToThrottle"),
        .nAdditionalFramesToPredict = FindInt32(sKey, "additionalFramesToPredict"),
    };
}

bool WantsCompositorPause(const std::string& sKey) {
    return !sKey.empty() && VRApplications()->GetApplicationBoolProperty(
                                sKey.c_str(), vr::VRApplicationProperty_WantsCompositorPause_Bool);
}

FrameSettings_t ReadSettings(bool bHasScene, const std::string& sSceneKey) {
    vr::IVRSettings& store = *VRSettings();
    FrameSettings_t settings{
        .bPauseInStandby = store.GetBool("power", "pauseCompositorOnStandby") &&
                           (!bHasScene || WantsCompositorPause(sSceneKey)),
        .bAllowDisplayLockedMode = store.GetBool("lumetra", "allowDisplayLockedMode"),
        .bSharpening = store.GetBool("lumetra", "sharpening"),
        .eMotionSmoothing = store.GetBool("lumetra", "motionSmoothing") ? EMotionSmoothingMode::On
                                                                        : EMotionSmoothingMode::Off,
    };
    if (!sSceneKey.empty())
        ApplyApplicationSettings(settings, sSceneKey);
    return settings;
}

using KeyBuffer_t = std::array<char, vr::k_unMaxApplicationKeyLength>;

/// Into the buffer, so that a frame needs no string; empty while there is none.
std::string_view ReadSceneApplicationKey(uint32_t unSceneProcessId, KeyBuffer_t& key) {
    // Without a process the lookup is skipped. The buffer starts uninitialized, so it has to be
    // terminated here before it is read as a string.
    if (unSceneProcessId == 0 ||
        VRApplications()->GetApplicationKeyForProcess(unSceneProcessId, key.data(), key.size()) !=
            vr::VRApplicationError_None) {
        key[0] = '\0';
    }
    return key.data();
}

} // namespace

std::string GetSceneApplicationKey() {
    KeyBuffer_t key;
    return std::string(ReadSceneApplicationKey(VRApplications()->GetCurrentSceneProcessId(), key));
}

void CFrameSettings::Refresh() {
    const auto Count = [](const char* pchSection) {
        return AppCoreInternal()->GetSettingsSectionChangeCount(pchSection);
    };
    const uint32_t unSceneProcessId = VRApplications()->GetCurrentSceneProcessId();
    KeyBuffer_t key;
    const std::string_view svSceneKey = ReadSceneApplicationKey(unSceneProcessId, key);
    // Counted before the settings are read, so a change that arrives during the read shows up as a
    // difference at the next Refresh.
    const std::array changeCounts{Count("lumetra"), Count("power"), Count(key.data())};
    if (m_source && m_source->unSceneProcessId == unSceneProcessId &&
        m_source->sSceneKey == svSceneKey && m_source->changeCounts == changeCounts) {
        return;
    }

    // The view points into the local buffer, so the key is copied before it is kept.
    Source_t source{unSceneProcessId, std::string(svSceneKey), changeCounts};
    const FrameSettings_t settings = ReadSettings(source.unSceneProcessId != 0, source.sSceneKey);
    // Only Refresh touches m_source, and without the lock, so Refresh must not run on two threads
    // at once.
    m_source = std::move(source);
    // Taken after the reading is done, so that Get waits for no more than a copy.
    const std::scoped_lock lock(m_mutex);
    m_settings = settings;
}

FrameSettings_t CFrameSettings::Get() const {
    const std::scoped_lock lock(m_mutex);
    return m_settings;
}
