#include "vrcommon/chaperone/driverplayarea.h"

#include "tandril/settings.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcore/encoding.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

namespace {

/// Without the time, as a driver writes its document anew at every start. Never 0.
uint32_t ComputeChecksum(const CChaperoneUniverse& universe) {
    Json::Value json = universe.ToJson();
    json.removeMember("time");
    const std::string sText = Json_ToCompactString(json);
    return std::max(ComputeCRC32(0, sText.data(), sText.size()), 1u);
}

/// The server asks in every frame, and most headsets have none: that answer copies nothing.
/// Nothing when a write that has not ended hides the document.
std::optional<std::string> GetDocument(const vr::CPropertyAccessor& properties,
                                       vr::PropertyContainerHandle_t ulHmd,
                                       vr::ETrackedDeviceProperty eProperty) {
    vr::ETrackedPropertyError eError = properties.Read(ulHmd, eProperty, nullptr, 0).eError;
    if (eError == vr::TrackedProp_BufferTooSmall) {
        std::string sDocument = properties.GetStringProperty(ulHmd, eProperty, &eError);
        if (eError == vr::TrackedProp_Success)
            return sDocument;
    }
    if (eError == vr::TrackedProp_IPCReadFailure)
        return std::nullopt;
    return std::string();
}

} // namespace

std::optional<DriverPlayArea_t> DriverPlayArea_t::Query() {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const auto ulHmd = properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    DriverPlayArea_t area{.ulUniverseId = properties.GetUint64Property(
                              ulHmd, vr::Prop_CurrentUniverseId_Uint64, &eError)};
    if (eError == vr::TrackedProp_IPCReadFailure)
        return std::nullopt;
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    if (pSettings && pSettings->GetBool("collisionBounds", "enableDriverBoundsImport")) {
        auto sJson = GetDocument(properties, ulHmd, vr::Prop_DriverProvidedChaperoneJson_String);
        auto sPath = GetDocument(properties, ulHmd, vr::Prop_DriverProvidedChaperonePath_String);
        if (!sJson || !sPath)
            return std::nullopt;
        area.sJson = std::move(*sJson);
        area.sPath = std::move(*sPath);
    }
    return area;
}

std::optional<CChaperoneUniverse> DriverPlayArea_t::LoadUniverse(uint64_t ulId) const {
    const std::string sText = sJson.empty() && !sPath.empty() ? ReadTextFile(sPath) : sJson;
    if (sText.empty())
        return std::nullopt;

    Json::Value document;
    Json_ParseString(sText, document);
    auto universes = ReadChaperoneDocument(document);
    if (!universes) {
        LogWithLevel(LogLevel_Error, "[Chaperone] Unable to read the driver's play area\n");
        return std::nullopt;
    }
    CChaperoneUniverse* pUniverse = FindChaperoneUniverse(*universes, ulId);
    if (!pUniverse)
        return std::nullopt;
    pUniverse->SetDriverChecksum(ComputeChecksum(*pUniverse));
    return *pUniverse;
}
