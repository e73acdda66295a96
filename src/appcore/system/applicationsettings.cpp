/*
 * Finds the process's entry among the server's applications once, in the constructor, and uses its
 * key as the settings section for every later read. Without a key the settings pointer stays null
 * and each reader falls back to its neutral value. Reading the world scale can also write it back
 * in another unit.
 */
#include "appcore/system/applicationsettings.h"

#include "tandril/settings.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

constexpr float k_flPercent = 0.01f;

/// Which half angles "fovScale" narrows.
enum class EFovScaleFormat : int32_t {
    // Zero is also what ReadInt32 gives for an unset key, so this is the default format.
    OuterAndUpper = 0,
    Vertical = 1,
    EachOnItsOwn = 2,
};

} // namespace

CApplicationSettings::CApplicationSettings(const SystemContext_t& context) {
    // Held to the end of the constructor, so the index and the key come from the same state of the
    // list.
    const auto applications = context.applicationsState.Lock();
    m_unApplicationIndex =
        applications ? FindSharedAppIndexByPid(*applications, context.unProcessId) : std::nullopt;
    if (!m_unApplicationIndex)
        return;
    SafeStrCopy(m_key, StringFromBuffer(applications->entries[*m_unApplicationIndex].key));
    if (m_key[0])
        m_pSettings = context.core.GetSettings();
}

int32_t CApplicationSettings::ReadInt32(const char* pchKey) const {
    return m_pSettings ? m_pSettings->GetInt32(GetKey(), pchKey) : 0;
}

std::optional<float> CApplicationSettings::ReadFovFactor(const char* pchKey) const {
    const int32_t nPercent = ReadInt32(pchKey);
    // 80 gives 0.8, while 49, 101 and the 0 of an unset key give nothing.
    return nPercent >= 50 && nPercent <= 100 ? std::optional(nPercent * k_flPercent) : std::nullopt;
}

std::optional<FovScale_t> CApplicationSettings::ReadFovScaleSettings() const {
    const std::optional<float> scale = ReadFovFactor("fovScale");
    std::optional<float> outer, inner, upper, lower;
    // An unknown format matches no case and leaves all four empty, which counts as not narrowed.
    switch (EFovScaleFormat(ReadInt32("fovScaleFormat"))) {
    case EFovScaleFormat::OuterAndUpper:
        outer = upper = scale;
        break;
    case EFovScaleFormat::Vertical:
        upper = lower = scale;
        break;
    case EFovScaleFormat::EachOnItsOwn:
        outer = scale;
        inner = ReadFovFactor("fovScaleInner");
        upper = ReadFovFactor("fovScaleUpper");
        lower = ReadFovFactor("fovScaleLower");
        break;
    }
    if (!outer && !inner && !upper && !lower)
        return std::nullopt;
    // An angle without a valid setting stays whole: format 0 with a scale of 80 gives outer 0.8,
    // inner 1, upper 0.8, lower 1.
    return FovScale_t{outer.value_or(1), inner.value_or(1), upper.value_or(1), lower.value_or(1)};
}

float CApplicationSettings::ReadResolutionScale() const {
    const int32_t nPercent = ReadInt32("resolutionScale");
    // Zero means unset and gives 1; 150 gives 1.5, and a negative value gives 0.
    return nPercent == 0 ? 1 : std::max(nPercent, 0) * k_flPercent;
}

float CApplicationSettings::ReadWorldScaleFactor() const {
    constexpr float k_flSmallestPercentage = 50;

    // Starts as an error, so that without settings the function returns 1.
    vr::EVRSettingsError eError = vr::VRSettingsError_UnsetSettingHasNoDefault;
    float flScale = m_pSettings ? m_pSettings->GetFloat(GetKey(), "worldScale", &eError) : 0;
    if (eError != vr::VRSettingsError_None)
        return 1;
    // From 50 up the value is a percentage: 200 is stored back as 2 and returns 0.5.
    if (flScale >= k_flSmallestPercentage) {
        // Held below the threshold, or the next read would take it for a percentage again.
        flScale = std::min(flScale * k_flPercent, 10.0f);
        m_pSettings->SetFloat(GetKey(), "worldScale", flScale);
    }
    // The lower bound also rules out a division by zero.
    return 1 / std::clamp(flScale, 0.1f, 10.0f);
}
