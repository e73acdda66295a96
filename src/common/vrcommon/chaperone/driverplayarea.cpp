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
std::string GetDocument(const vr::CPropertyAccessor& properties,
                        vr::PropertyContainerHandle_t ulHmd, vr::ETrackedDeviceProperty eProperty) {
    const vr::ETrackedPropertyError eError = properties.Read(ulHmd, eProperty, nullptr, 0).eError;
    if (eError != vr::TrackedProp_Success && eError != vr::TrackedProp_BufferTooSmall)
        return {};
    return properties.GetStringProperty(ulHmd, eProperty);
}

} // namespace

DriverPlayArea_t DriverPlayArea_t::Query() {
    DriverPlayArea_t area{.ulUniverseId = GetCurrentUniverseId()};
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    if (pSettings && pSettings->GetBool("collisionBounds", "enableDriverBoundsImport")) {
        const vr::CPropertyAccessor properties(vr_internal::VRProperties());
        const auto ulHmd =
            properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
        area.sJson = GetDocument(properties, ulHmd, vr::Prop_DriverProvidedChaperoneJson_String);
        area.sPath = GetDocument(properties, ulHmd, vr::Prop_DriverProvidedChaperonePath_String);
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
