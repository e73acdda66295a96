/*
 * Shows a station from the room's description as a tracked device and keeps its firmware
 * properties current. Activation reports the version known by then; ObserveFirmware takes later
 * ones and reports them at once if the device has its property container. Both go through
 * ReportFirmware, which also decides whether an update is on offer.
 */
#include "driver_null/simulatedbasestation.h"

using namespace vr;

namespace {

// The model points into the station's name, so the station must live as long as the model is used.
DeviceModel_t GetModel(const basestations::StationConfiguration_t& station) {
    return {.eClass = TrackedDeviceClass_TrackingReference,
            .pchSerial = station.sName.c_str(),
            .pchModelNumber =
                station.nGeneration == 1 ? "Farspire Base Station 1" : "Farspire Base Station 2",
            .pchRenderModel = "lumetra_basestation",
            .pchControllerType = "lumetra_basestation",
            .vRestPosition = {{station.position[0], station.position[1], station.position[2]}},
            .components = {}};
}

} // namespace

// The identity base is built first, and the model is taken from its copy and not from the
// parameter, so the name's text lives as long as the device.
CSimulatedBaseStation::CSimulatedBaseStation(const DriverServices_t& services,
                                             const basestations::StationConfiguration_t& station,
                                             uint64_t ulOfferedFirmware)
    : SimulatedBaseStationIdentity_t(station), CSimulatedDevice(services, GetModel(configuration)),
      m_ulOfferedFirmware(ulOfferedFirmware), m_ulFirmware(station.ulFirmwareVersion) {}

void CSimulatedBaseStation::OnActivate() {
    SetProperty(Prop_SerialNumber_String, configuration.sName);
    SetProperty(Prop_HardwareRevision_Uint64, configuration.ulHardwareId);
    SetProperty<int32_t>(Prop_Nonce_Int32, basestations::GetStationNonce(configuration));
    ReportFirmware(m_ulFirmware);
    // Stations take their firmware from the status app's wizard, never from a web page.
    SetProperty(Prop_Firmware_ManualUpdate_Bool, false);
}

void CSimulatedBaseStation::ObserveFirmware(uint64_t ulVersion) {
    std::lock_guard lock(m_firmwareMutex);
    if (ulVersion == m_ulFirmware)
        return;
    m_ulFirmware = ulVersion;
    // Before its activation the station reports it as it activates.
    if (m_ulContainer != vr::k_ulInvalidPropertyContainer)
        ReportFirmware(ulVersion);
}

// With 5 offered, version 4 shows an update and 5 does not; with 0 offered no version is lower, so
// none is shown.
void CSimulatedBaseStation::ReportFirmware(uint64_t ulVersion) const {
    SetProperty(Prop_FirmwareVersion_Uint64, ulVersion);
    // As the tracking driver judges a station against the firmware that it ships.
    SetProperty(Prop_Firmware_UpdateAvailable_Bool, ulVersion < m_ulOfferedFirmware);
}
