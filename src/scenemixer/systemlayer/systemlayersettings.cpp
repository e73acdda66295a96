/*
 * Keeps cached copies of user settings in step with the settings store. Events only raise one of
 * five flags, and ReadChanged later turns each raised flag into one call of the matching reader,
 * so several events between two frames cost a single read. Most readers just refill members that
 * the getters return. The environment reader instead pushes its result into the skybox textures
 * and the background fade, and the performance reader may install the trace manifest.
 */
#include "scenemixer/systemlayer/systemlayersettings.h"

#include "scenemixer/context/compositorsettings.h"
#include "scenemixer/systemlayer/fades.h"
#include "scenemixer/systemlayer/skyboxtextures.h"
#include "scenemixer/systemlayer/tracemanifest.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <algorithm>

using namespace vr;
using vr_internal::VRSettings;

CSystemLayerSettings::CSystemLayerSettings(CFades& fades, CSkyboxTextures& skyboxes)
    : m_fades(fades), m_skyboxes(skyboxes) {
    // With every flag raised from the start, the first ReadChanged fills all the members; until
    // then the getters return the defaults from the header.
    for (CRequestFlag* pChanged : {&m_generalChanged, &m_environmentChanged, &m_perfChanged,
                                   &m_mirroredChanged, &m_dashboardChanged})
        pChanged->Raise();
}

void CSystemLayerSettings::ProcessEvent(const VREvent_t& event) {
    switch (event.eType) {
    case VREvent_LumetraSectionSettingChanged:
        return m_generalChanged.Raise();
    // Both events lead to the environment, which is read as a whole: images, dome projection and
    // background colour.
    case VREvent_BackgroundSettingHasChanged:
    case VREvent_EnableHomeAppSettingsHaveChanged:
        return m_environmentChanged.Raise();
    case VREvent_PerfSectionSettingChanged:
        return m_perfChanged.Raise();
    case VREvent_MirroredDeviceSettingsChanged:
        return m_mirroredChanged.Raise();
    case VREvent_DashboardSectionSettingChanged:
        return m_dashboardChanged.Raise();
    default:
        return;
    }
}

void CSystemLayerSettings::ReadChanged() {
    // The flag is taken before the values are read, so that a change arriving during the read
    // raises it again and is picked up by the next call. Taking it afterwards could lose that
    // change.
    if (m_generalChanged.Take())
        ReadGeneralSettings();
    if (m_environmentChanged.Take())
        ReadEnvironmentSettings();
    if (m_perfChanged.Take())
        ReadPerfSettings();
    if (m_mirroredChanged.Take())
        ReadMirroredDeviceSettings();
    if (m_dashboardChanged.Take())
        ReadOverlayBacksideColor();
}

void CSystemLayerSettings::ReadGeneralSettings() {
    m_bWaitForSceneGraph = VRSettings()->GetBool("lumetra", "waitForSceneGraph");
    m_bDisableKeyboardPrivacy = VRSettings()->GetBool("lumetra", "disableKeyboardPrivacy");
    m_bDrawTrackingReferences = VRSettings()->GetBool("lumetra", "drawTrackingReferences");
    m_nOverlayRenderQualitySetting = VRSettings()->GetInt32("lumetra", "overlayRenderQuality_2");
}

int32_t CSystemLayerSettings::GetOverlayRenderQuality(int32_t nDeviceDefault) const {
    // Read into a local once, because the member is atomic and could change between the comparison
    // and the use.
    const int32_t nSetting = m_nOverlayRenderQualitySetting;
    // The clamp covers the device's default too. A setting of 0 with a default of 2 gives 2, a
    // setting of 5 gives 3, and a default of 0 gives 1.
    return std::clamp(nSetting > 0 ? nSetting : nDeviceDefault, 1, 3);
}

void CSystemLayerSettings::ReadMirroredDeviceSettings() {
    m_mirroredDevices = {
        .bHeadset = VRSettings()->GetBool("internal", "mirroredDeviceRenderHmd"),
        .bControllers = VRSettings()->GetBool("internal", "mirroredDeviceRenderControllers"),
        .bTrackers = VRSettings()->GetBool("internal", "mirroredDeviceRenderTrackers"),
    };
    // The overlay mip settings are refreshed together with the mirrored devices, under the same
    // flag. The count is held at 0 or more before the cast, since -1 would otherwise become
    // 4294967295.
    m_overlayMips = {
        .unOverlayMips =
            static_cast<uint32_t>(std::max(0, VRSettings()->GetInt32("lumetra", "overlayMips"))),
        .flMipBias = VRSettings()->GetFloat("lumetra", "overlayMipbias"),
        .bGazeDependent = VRSettings()->GetBool("lumetra", "gazeDepMipgenEnable"),
    };
}

void CSystemLayerSettings::ReadOverlayBacksideColor() {
    char rchText[256] = "";
    VRSettings()->GetString("dashboard", "overlayBacksideColor", rchText, sizeof(rchText));
    // Text that does not parse as a colour gives the default, so the member always holds a usable
    // colour.
    m_backsideColor = ParseHtmlColor(rchText).value_or(k_defaultBacksideColor);
}

void CSystemLayerSettings::ReadEnvironmentSettings() {
    const auto read = [](const char* pchKey) {
        char rchText[256] = "";
        VRSettings()->GetString("lumetra", pchKey, rchText, sizeof(rchText));
        return std::string(rchText);
    };
    // Kept in a local because it is needed twice: for the choice of images and, further down, to
    // tell whether the default sky is in use.
    const std::string sBackground = read("background");
    const std::optional<EnvironmentChoice_t> choice =
        ChooseEnvironment({.sBackground = sBackground,
                           .sReflection = read("reflection"),
                           .sFloorReflection = read("floorReflection"),
                           .sMotes = read("motes")},
                          GetResourceFullPath);
    // Without a choice, the sky, projection and background colour stay as they were.
    if (!choice)
        return;
    // The default sky was not photographed anywhere.
    m_skyboxes.SetDomeProjection(sBackground.empty() ? DomeProjection_t{} : ReadDomeProjection());
    m_skyboxes.Apply(choice->images);
    m_fades.SetAnimatedColor(FadeType_Background, ProcessGetCurrentId(), 0,
                             choice->backgroundColor);
}

DomeProjection_t CSystemLayerSettings::ReadDomeProjection() {
    if (!VRSettings()->GetBool("lumetra", "backgroundUseDomeProjection"))
        return {};
    return {.flCameraHeight = VRSettings()->GetFloat("lumetra", "backgroundCameraHeight"),
            .flRadius = VRSettings()->GetFloat("lumetra", "backgroundDomeRadius"),
            .flOffsetX = VRSettings()->GetFloat("lumetra", "backgroundOffsetX"),
            .flOffsetZ = VRSettings()->GetFloat("lumetra", "backgroundOffsetZ"),
            .bOmitFloor = VRSettings()->GetBool("lumetra", "backgroundOmitDomeProjectionFloor")};
}

void CSystemLayerSettings::ReadPerfSettings() {
    m_bPerfGraphShown = VRSettings()->GetBool("perfcheck", "perfGraphInHMD");
    LogInfo("Perf graph: %s", m_bPerfGraphShown ? "ON" : "OFF");
    // Remembered before the member is overwritten, so that only a change from off to on goes on to
    // the manifest. Profiling that is already on at the first read counts as such a change, as the
    // member starts out false. After a failure the member stays true, so the next attempt comes
    // only once the setting has been switched off and on again.
    const bool bWasProfiling = m_bGpuProfiling;
    m_bGpuProfiling = VRSettings()->GetBool("perfcheck", "GPUProfiling");
    if (!m_bGpuProfiling || bWasProfiling)
        return;
    if (EnsureEtwManifestInstalled())
        LogInfo("Initialized GPU profiling");
    else
        LogWithLevel(LogLevel_Error, "Failed to initialize GPU profiling");
}
