// The firmware wizard's device records and their plans: what each component of a device reports,
// what the manifest asks for, and which firmware file writes it.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/basestations/runtimeaccess.h"
#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/system/usbidentification.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "tandril/tandril_api.h"
#include "vrcore/systeminfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <cstdlib>
#include <utility>

namespace {

/// The system's own USB vendor, and the second-generation dongle's product on a serial port.
constexpr uint16_t k_usVendorId = 0x3A11;
constexpr uint16_t k_usDongleV2ProductId = 0x2104;
// A value reported in place of a camera version. BuildUpdatePlan compares for equality with it and
// plans a recovery instead of an update.
constexpr uint64_t k_ulCameraNeedsRecovery = 88888888888888ull;
/// A first-generation station's firmware from this version on cannot go back below it.
constexpr uint64_t k_ulBaseStationRollbackFloor = 220;
constexpr uint32_t k_unTextPropertyBytes = 1024;
constexpr uint32_t k_unResourcePathBytes = 4096;

// Ties a component's name in the manifest to the property with its installed version and to the
// step that writes it. The order of the rows in a table is the order in which their entries enter
// the plan.
struct ComponentRow_t {
    const char* pchComponent;
    int32_t eProperty;
    EFirmwareUpdateType eType;
};

constexpr std::array<ComponentRow_t, 2> k_headsetLeadingComponents{{
    {"Sentrel", vr::Prop_FirmwareVersion_Uint64, FirmwareWizard_UpdateType_SentrelUpdate},
    {"SentrelFPGA", vr::Prop_FPGAVersion_Uint64, FirmwareWizard_UpdateType_SentrelFPGAUpdate},
}};
/// After the dongles; the camera comes last and has a recovery of its own.
constexpr std::array<ComponentRow_t, 5> k_headsetTrailingComponents{{
    {"Display", vr::Prop_DisplayFirmwareVersion_Uint64, FirmwareWizard_UpdateType_DisplayUpdate},
    {"DisplayFPGA", vr::Prop_DisplayFPGAVersion_Uint64,
     FirmwareWizard_UpdateType_DisplayFPGAUpdate},
    {"Audio", vr::Prop_AudioFirmwareVersion_Uint64, FirmwareWizard_UpdateType_AudioUpdate},
    {"AudioBridge", vr::Prop_AudioBridgeFirmwareVersion_Uint64,
     FirmwareWizard_UpdateType_AudioBridgeUpdate},
    {"ImageBridge", vr::Prop_ImageBridgeFirmwareVersion_Uint64,
     FirmwareWizard_UpdateType_ImageBridgeUpdate},
}};
constexpr std::array<ComponentRow_t, 4> k_controllerComponents{{
    {"VRC", vr::Prop_VRCVersion_Uint64, FirmwareWizard_UpdateType_VRCUpdate},
    {"Radio", vr::Prop_RadioVersion_Uint64, FirmwareWizard_UpdateType_RadioUpdate},
    {"SentrelFPGA", vr::Prop_FPGAVersion_Uint64, FirmwareWizard_UpdateType_SentrelFPGAUpdate},
    {"PeripheralApplication", vr::Prop_PeripheralApplicationVersion_Uint64,
     FirmwareWizard_UpdateType_SentrelV3PeripheralUpdate},
}};
/// Trackers take the radio first.
constexpr std::array<ComponentRow_t, 3> k_trackerComponents{{
    {"Radio", vr::Prop_RadioVersion_Uint64, FirmwareWizard_UpdateType_RadioUpdate},
    {"VRC", vr::Prop_VRCVersion_Uint64, FirmwareWizard_UpdateType_VRCUpdate},
    {"SentrelFPGA", vr::Prop_FPGAVersion_Uint64, FirmwareWizard_UpdateType_SentrelFPGAUpdate},
}};

CFirmwareManifestQuery& Manifest() {
    return GetFirmwareManifestQuery();
}

// The callers take 0 as "nothing to install": recoveries add no entry for it, and PrunePlan
// removes entries that carry it.
uint64_t RequiredVersion(uint64_t ulHardwareId, const char* pchComponent) {
    return Manifest().GetVersion(ulHardwareId, pchComponent);
}

// Gates the second-generation dongle, in updates and in recovery, and the recovery of the camera.
bool IsWindows10OrLater() {
    return GetWindowsVersion() > WindowsVersion_7 + 5;
}

// The target stays unset here; dongle entries and the bootloader recovery fill it in afterwards.
// An empty path is allowed, and PrunePlan later removes such an entry from an update plan.
FirmwareUpdateEntry MakeEntry(EFirmwareUpdateType eType, uint64_t ulExisting, uint64_t ulRequired,
                              QString sBinPath) {
    FirmwareUpdateEntry entry;
    entry.type = eType;
    entry.existingVersion = ulExisting;
    entry.requiredVersion = ulRequired;
    entry.binPath = std::move(sBinPath);
    return entry;
}

/// The radio controller's name for the component that an entry writes; 0 for none.
EBaseStationComponent_t RadioComponent(EFirmwareUpdateType eType) {
    switch (eType) {
    case FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate:
        return BaseStationComponent_Bootloader;
    case FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate:
        return BaseStationComponent_Radio;
    case FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate:
        return BaseStationComponent_MCU;
    default:
        return EBaseStationComponent_t(0);
    }
}

/// A property of one value, read through the member of the system interface that reads its type;
/// false when there is no system or the device lacks it.
template <typename Value_t, typename Getter_t>
bool ReadScalarProperty(uint32_t unDevice, int32_t eProperty, Value_t* pValue, Getter_t pfnGet) {
    // With no system the value is left untouched, but after a failed read it holds whatever the
    // system returned. Callers that go on after a false result must therefore set their own
    // default.
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return false;
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    *pValue =
        (pSystem->*pfnGet)(unDevice, static_cast<vr::ETrackedDeviceProperty>(eProperty), &eError);
    return eError == vr::TrackedProp_Success;
}

} // namespace

// Properties.

bool CQVRFirmwareWizard::ReadBoolProperty(uint32_t unDevice, int32_t eProperty,
                                          bool* pValue) const {
    return ReadScalarProperty(unDevice, eProperty, pValue,
                              &vr::IVRSystem::GetBoolTrackedDeviceProperty);
}

bool CQVRFirmwareWizard::ReadUint64Property(uint32_t unDevice, int32_t eProperty,
                                            uint64_t* pValue) const {
    return ReadScalarProperty(unDevice, eProperty, pValue,
                              &vr::IVRSystem::GetUint64TrackedDeviceProperty);
}

bool CQVRFirmwareWizard::ReadStringProperty(uint32_t unDevice, int32_t eProperty,
                                            QString* pValue) const {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return false;
    std::array<char, k_unTextPropertyBytes> buffer{};
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(unDevice,
                                            static_cast<vr::ETrackedDeviceProperty>(eProperty),
                                            buffer.data(), uint32_t(buffer.size()), &eError);
    // Ends the text within the buffer whatever was written, so that the conversion cannot read
    // past it.
    buffer.back() = '\0';
    *pValue = QString::fromUtf8(buffer.data());
    return eError == vr::TrackedProp_Success;
}

// Building the records.

bool CQVRFirmwareWizard::RefreshDeviceRecords(const QString& sRootPath) {
    // Rebuilds the record of each device slot. Without a system it returns before touching
    // anything, so the old records and the target stay; otherwise a slot that is skipped below
    // ends up with no record.
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return false;
    // The loop frees the old records, and a target kept from before would point into freed memory.
    m_pTarget = nullptr;
    for (uint32_t unDevice = 0; unDevice < m_devices.size(); ++unDevice) {
        m_devices[unDevice].reset();
        const auto eClass = int32_t(pSystem->GetTrackedDeviceClass(unDevice));
        // A base station gets a record even while it is not connected; other classes must be
        // connected.
        if (eClass == vr::TrackedDeviceClass_Invalid ||
            (eClass != vr::TrackedDeviceClass_TrackingReference &&
             !pSystem->IsTrackedDeviceConnected(unDevice)))
            continue;
        auto pRecord = std::make_unique<FirmwareDeviceRecord>();
        pRecord->index = unDevice;
        pRecord->deviceClass = eClass;
        ReadBoolProperty(unDevice, vr::Prop_Firmware_UpdateAvailable_Bool,
                         &pRecord->updateAvailable);
        ReadBoolProperty(unDevice, vr::Prop_Firmware_ForceUpdateRequired_Bool,
                         &pRecord->updateRequired);
        // The hardware id is the key of the manifest lookups, so it has to be read before
        // BuildUpdatePlan runs.
        ReadUint64Property(unDevice, vr::Prop_HardwareRevision_Uint64, &pRecord->hardwareId);
        ReadBoolProperty(unDevice, vr::Prop_Firmware_ManualUpdate_Bool, &pRecord->manualUpdate);
        // For a base station the runtime's "no update" is not the last word: its status object is
        // asked as well. Without a status object the answer stays no.
        if (!pRecord->updateAvailable && eClass == vr::TrackedDeviceClass_TrackingReference) {
            CQVRTrackedObjectStatus* pStatus =
                CQVRStatusController::Instance()->GetTrackedObjectStatus(int(unDevice));
            pRecord->updateAvailable = pStatus && pStatus->NeedsFirmwareUpdate();
        }
        ReadStringProperty(unDevice, vr::Prop_Firmware_ManualUpdateURL_String,
                           &pRecord->manualUpdateUrl);
        ReadStringProperty(unDevice, vr::Prop_SerialNumber_String, &pRecord->serialNumber);
        ReadStringProperty(unDevice, vr::Prop_Firmware_ProgrammingTarget_String,
                           &pRecord->programmingTarget);
        // Comes after the property reads because the plan needs the index, class and hardware id,
        // and may turn updateAvailable on.
        BuildUpdatePlan(*pRecord, sRootPath);
        m_devices[unDevice] = std::move(pRecord);
    }
    return true;
}

// Compares the installed version with the manifest's and queues an entry when a write is due.
// Installed 100 against required 120 is queued; installed 130 against 120 is queued only under
// m_bForceFix or m_bForceAll. A component whose version cannot be read is left out unless
// m_bForceAll is set.
void CQVRFirmwareWizard::AddComponentEntry(FirmwareDeviceRecord& record, const char* pchComponent,
                                           int32_t eProperty, EFirmwareUpdateType eType,
                                           const QString& sRootPath) {
    uint64_t ulCurrent = 0;
    const bool bRead = ReadUint64Property(record.index, eProperty, &ulCurrent);
    if (!m_bForceAll && !bRead)
        return;
    const uint64_t ulRequired = RequiredVersion(record.hardwareId, pchComponent);
    // The required version may be 0 here when a force flag is set; such an entry is taken out
    // again by PrunePlan.
    if (m_bForceAll || ulCurrent < ulRequired || (m_bForceFix && ulCurrent != ulRequired))
        record.pending.append(MakeEntry(
            eType, ulCurrent, ulRequired,
            ResolveFirmwareFile(record.hardwareId, QString::fromLatin1(pchComponent), sRootPath)));
}

// The property lists dongles separated by ";", each as target, version and kind separated by ",".
// With 120 required for kind 1, "D1,100,1;D2,120,1" gives one entry, for D1, when no force flag is
// set. A device without this text gets no dongle entries, even under m_bForceAll.
void CQVRFirmwareWizard::AddDongleEntries(FirmwareDeviceRecord& record, const QString& sRootPath) {
    QString sDescriptions;
    if (!ReadStringProperty(record.index, vr::Prop_AllWirelessDongleDescriptions_String,
                            &sDescriptions) ||
        sDescriptions.isEmpty())
        return;
    struct DongleKind_t {
        const char* pchComponent;
        EFirmwareUpdateType eType;
        uint64_t ulRequired;
        QString sBinPath;
    };
    // Versions and files are looked up once per kind and shared by the dongles of that kind. The
    // order matters, as kind 1 is element 0 and kind 2 is element 1.
    const std::array<DongleKind_t, 2> kinds{{
        {"Dongle", FirmwareWizard_UpdateType_DongleUpdate,
         RequiredVersion(record.hardwareId, "Dongle"),
         ResolveFirmwareFile(record.hardwareId, QStringLiteral("Dongle"), sRootPath)},
        {"DongleV2", FirmwareWizard_UpdateType_DongleV2Update,
         RequiredVersion(record.hardwareId, "DongleV2"),
         ResolveFirmwareFile(record.hardwareId, QStringLiteral("DongleV2"), sRootPath)},
    }};
    for (const QString& sDescription : sDescriptions.split(QLatin1Char(';'))) {
        const QStringList parts = sDescription.split(QLatin1Char(','));
        if (parts.size() < 3)
            continue;
        bool bVersion = false;
        bool bKind = false;
        const uint64_t ulCurrent = parts[1].trimmed().toULongLong(&bVersion, 10);
        const uint32_t unKind = parts[2].trimmed().toUInt(&bKind, 10);
        // A description with an unreadable number is skipped, since a version of 0 from a failed
        // conversion would look outdated and queue a write.
        if (!bVersion || !bKind)
            continue;
        // Also keeps the index below in range: kinds 1 and 2 get through, and kind 0 would wrap
        // around.
        if (unKind != 1 && !(unKind == 2 && IsWindows10OrLater()))
            continue;
        const DongleKind_t& kind = kinds[unKind - 1];
        if (m_bForceAll || ulCurrent < kind.ulRequired ||
            (m_bForceFix && ulCurrent != kind.ulRequired)) {
            FirmwareUpdateEntry entry =
                MakeEntry(kind.eType, ulCurrent, kind.ulRequired, kind.sBinPath);
            // Several dongles can be queued for one headset, so the entry has to say which one it
            // writes.
            entry.target = parts[0].trimmed();
            record.pending.append(entry);
        }
    }
}

// Queues bootloader, firmware and radio in this order, which PrunePlan relies on when it looks for
// radio entries behind a firmware entry. Combinations that have no step get the Unknown type here
// and are removed there.
void CQVRFirmwareWizard::AddBaseStationEntries(FirmwareDeviceRecord& record,
                                               const QString& sRootPath) {
    const int nGeneration = GetBaseStationGeneration(record.hardwareId);
    // A radio version of 0 stands for "not reachable by radio": it stays 0 while the controller is
    // inactive and is set back to 0 after a failed read. For generation 1 it decides between the
    // wireless and the wired step.
    uint64_t ulRadio = 0;
    if (CQBaseStationController::Instance()->IsActive() &&
        !ReadUint64Property(record.index, vr::Prop_RadioVersion_Uint64, &ulRadio))
        ulRadio = 0;

    bool bBootloaderEntry = false;
    if (nGeneration == 2) {
        // AddComponentEntry returns nothing, so the growth of the list tells whether the
        // bootloader is to be written.
        const qsizetype nBefore = record.pending.size();
        AddComponentEntry(record, "Bootloader", vr::Prop_BootloaderVersion_Uint64,
                          FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate, sRootPath);
        bBootloaderEntry = record.pending.size() > nBefore;
    }

    uint64_t ulFirmware = 0;
    const bool bRead =
        ReadUint64Property(record.index, vr::Prop_FirmwareVersion_Uint64, &ulFirmware);
    if (m_bForceAll || bBootloaderEntry || bRead) {
        const uint64_t ulRequired = RequiredVersion(record.hardwareId, "Firmware");
        // A bootloader entry brings the firmware entry along even when the versions match. With
        // installed and required both 3008, the firmware is queued because of the bootloader
        // alone.
        if (m_bForceAll || bBootloaderEntry || ulFirmware < ulRequired ||
            (m_bForceFix && ulFirmware != ulRequired)) {
            // Generation 1 goes by radio when a radio version was read and by cable otherwise;
            // generation 2 goes by radio in both cases.
            const EFirmwareUpdateType eType =
                nGeneration == 1
                    ? (ulRadio != 0 ? FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate
                                    : FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate)
                : nGeneration == 2 ? FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate
                                   : FirmwareWizard_UpdateType_Unknown;
            record.pending.append(MakeEntry(
                eType, ulFirmware, ulRequired,
                ResolveFirmwareFile(record.hardwareId, QStringLiteral("Firmware"), sRootPath)));
        }
    }

    const uint64_t ulRadioRequired = RequiredVersion(record.hardwareId, "Radio");
    // Unlike the firmware above, the radio is passed over at once when the manifest has no version
    // for it, even under m_bForceAll.
    if (ulRadioRequired != 0 &&
        (m_bForceAll || ulRadio < ulRadioRequired || (m_bForceFix && ulRadio != ulRadioRequired))) {
        // A generation 1 station without a radio version has no way to take radio firmware, so its
        // entry becomes Unknown and is pruned.
        const EFirmwareUpdateType eType =
            nGeneration == 2 || (nGeneration == 1 && ulRadio != 0)
                ? FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate
                : FirmwareWizard_UpdateType_Unknown;
        record.pending.append(
            MakeEntry(eType, ulRadio, ulRadioRequired,
                      ResolveFirmwareFile(record.hardwareId, QStringLiteral("Radio"), sRootPath)));
    }
}

// Marks the record for an update together with others and adds the two mode steps. These write no
// file and carry the required version 0, so they must be added after PrunePlan, which would remove
// them. BuildUpdatePlan calls this for controllers and trackers alone, so "not a controller" means
// a tracker here.
void CQVRFirmwareWizard::AppendBootloaderEntries(FirmwareDeviceRecord& record) {
    if (record.deviceClass == vr::TrackedDeviceClass_Controller)
        record.multiUpdateController = true;
    else
        record.multiUpdateTracker = true;
    record.pending.append(MakeEntry(FirmwareWizard_UpdateType_EnterBootloaderMode, 0, 0, {}));
    record.pending.append(MakeEntry(FirmwareWizard_UpdateType_ExitBootloaderMode, 0, 0, {}));
}

// Fills the pending list according to the device class, prunes it, adds the mode steps where the
// manifest allows a joint update, and then copies the result to the plan. It appends to the
// pending list without clearing it, so it expects a fresh record.
void CQVRFirmwareWizard::BuildUpdatePlan(FirmwareDeviceRecord& record, const QString& sRootPath) {
    const auto addRows = [&](const auto& rows) {
        for (const ComponentRow_t& row : rows)
            AddComponentEntry(record, row.pchComponent, row.eProperty, row.eType, sRootPath);
    };
    bool bCanUpdateMultiple = false;
    switch (record.deviceClass) {
    case vr::TrackedDeviceClass_HMD: {
        addRows(k_headsetLeadingComponents);
        AddDongleEntries(record, sRootPath);
        addRows(k_headsetTrailingComponents);
        uint64_t ulCamera = 0;
        const bool bRead =
            ReadUint64Property(record.index, vr::Prop_CameraFirmwareVersion_Uint64, &ulCamera);
        // The marker is a huge number, so the ordinary comparison would take the camera for newer
        // than the manifest's version and queue nothing unless forced.
        if ((bRead || m_bForceAll) && ulCamera == k_ulCameraNeedsRecovery)
            record.pending.append(MakeEntry(
                FirmwareWizard_UpdateType_CameraRecovery, k_ulCameraNeedsRecovery,
                RequiredVersion(record.hardwareId, "Camera"),
                ResolveFirmwareFile(record.hardwareId, QStringLiteral("Camera"), sRootPath)));
        else
            AddComponentEntry(record, "Camera", vr::Prop_CameraFirmwareVersion_Uint64,
                              FirmwareWizard_UpdateType_CameraUpdate, sRootPath);
        break;
    }
    case vr::TrackedDeviceClass_Controller:
    case vr::TrackedDeviceClass_GenericTracker:
        if (record.deviceClass == vr::TrackedDeviceClass_Controller)
            addRows(k_controllerComponents);
        else
            addRows(k_trackerComponents);
        ReadStringProperty(record.index, vr::Prop_ConnectedWirelessDongle_String,
                           &record.connectedDongle);
        // Kept in a local until the pruning is done, because the number of entries that survive
        // decides whether the mode steps are added.
        bCanUpdateMultiple = Manifest().CanUpdateMultiple(record.hardwareId);
        break;
    case vr::TrackedDeviceClass_TrackingReference:
        AddBaseStationEntries(record, sRootPath);
        break;
    default:
        break;
    }

    PrunePlan(record);
    // Counted after the pruning: with VRC and Radio left, the two mode steps make four entries,
    // while a single entry left stays alone.
    if (bCanUpdateMultiple && record.pending.size() > 1)
        AppendBootloaderEntries(record);
    // The plan is a copy of the whole list. RequeueCurrentEntry later changes the pending list and
    // leaves the plan as it is.
    record.plan = record.pending;
    // The runtime does not know of forced updates or a beta override, so a non-empty plan has to
    // mark the device itself. An update that the runtime reported stays marked even if the plan
    // came out empty.
    if (!record.updateAvailable && (m_bForceAll || m_bForceFix || Manifest().GetBetaOverride()) &&
        !record.plan.isEmpty())
        record.updateAvailable = true;
}

// Queues a component without reading the device, with 0 as the installed version. Nothing is added
// when the manifest has no version; BuildRecoveryPlan notices that by counting the entries.
bool CQVRFirmwareWizard::AddRecoveryEntry(FirmwareDeviceRecord& record, const char* pchComponent,
                                          EFirmwareUpdateType eType, const QString& sRootPath) {
    const uint64_t ulRequired = RequiredVersion(record.hardwareId, pchComponent);
    if (ulRequired == 0)
        return false;
    record.pending.append(MakeEntry(
        eType, 0, ulRequired,
        ResolveFirmwareFile(record.hardwareId, QString::fromLatin1(pchComponent), sRootPath)));
    return true;
}

// Adds one entry for each distinct dongle found on a serial port, with the serial as its target.
// Without a required version or a suitable Windows the ports are not even listed.
bool CQVRFirmwareWizard::BuildDongleV2RecoveryPlan(FirmwareDeviceRecord& record,
                                                   const QString& sRootPath) {
    const uint64_t ulRequired = RequiredVersion(record.hardwareId, "DongleV2");
    if (ulRequired == 0 || !IsWindows10OrLater())
        return false;
    std::vector<UsbSerialPortInfo_t> ports;
    EnumerateUsbSerialPorts(ports);
    const QString sBinPath =
        ResolveFirmwareFile(record.hardwareId, QStringLiteral("DongleV2"), sRootPath);
    // A dongle that shows up with more than one port would otherwise be written twice.
    QSet<QString> seen;
    for (const UsbSerialPortInfo_t& port : ports) {
        const QString sSerial = QString::fromStdString(port.sSerialNumber);
        if (port.usVendorId != k_usVendorId || port.usProductId != k_usDongleV2ProductId ||
            sSerial.isEmpty() || seen.contains(sSerial))
            continue;
        seen.insert(sSerial);
        FirmwareUpdateEntry entry =
            MakeEntry(FirmwareWizard_UpdateType_DongleV2Update, 0, ulRequired, sBinPath);
        entry.target = sSerial;
        record.pending.append(entry);
    }
    // Finding no dongle is a failure. The test looks at the whole list and so counts on its being
    // empty at the start.
    return !record.pending.isEmpty();
}

// Plans for the first device in its bootloader that the manifest has firmware for, and stops
// there. The record takes over that device's hardware id, serial and class, so what it held before
// about these is overwritten. Devices that do not fit are passed over without changing the record.
bool CQVRFirmwareWizard::BuildSentrelV3RecoveryPlan(FirmwareDeviceRecord& record,
                                                    const QString& sRootPath) {
    for (const BootloaderDevice_t& device : ProbeBootloaderDevices()) {
        const uint64_t ulHardwareId = device.unHardwareId;
        if (!Manifest().HasHardwareId(ulHardwareId))
            continue;
        // "Sentrel" is preferred. "VRC" is taken for controllers, trackers and devices of unknown
        // class; a device known to be a headset (1) that has a "VRC" version alone is passed over.
        const char* pchComponent = nullptr;
        if (RequiredVersion(ulHardwareId, "Sentrel") != 0)
            pchComponent = "Sentrel";
        else if ((device.nDeviceClass == 0 || device.nDeviceClass == 2 ||
                  device.nDeviceClass == 3) &&
                 RequiredVersion(ulHardwareId, "VRC") != 0)
            pchComponent = "VRC";
        if (!pchComponent)
            continue;
        record.hardwareId = ulHardwareId;
        record.serialNumber = device.sSerial;
        // When the hardware id does not tell the class, the component found does: "VRC" makes it a
        // controller, "Sentrel" a headset.
        record.deviceClass = device.nDeviceClass != 0 ? device.nDeviceClass
                             : std::string_view(pchComponent) == "VRC"
                                 ? int32_t(vr::TrackedDeviceClass_Controller)
                                 : int32_t(vr::TrackedDeviceClass_HMD);
        FirmwareUpdateEntry entry = MakeEntry(
            FirmwareWizard_UpdateType_SentrelV3Recovery, 0,
            RequiredVersion(ulHardwareId, pchComponent),
            ResolveFirmwareFile(ulHardwareId, QString::fromLatin1(pchComponent), sRootPath));
        entry.target = device.sSerial;
        record.pending.append(entry);
        return true;
    }
    return false;
}

// Builds the plan for a device that is to be recovered, by recovery type instead of device class.
// The tests for completeness count the entries, so the pending list must be empty on entry. On
// failure the plan and updateAvailable stay unchanged, but the pending list may hold the part that
// was found.
bool CQVRFirmwareWizard::BuildRecoveryPlan(FirmwareDeviceRecord& record, const QString& sRootPath) {
    bool bComplete = false;
    switch (record.recoveryType) {
    case FirmwareRecovery_HMD:
        AddRecoveryEntry(record, "Display", FirmwareWizard_UpdateType_DisplayUpdate, sRootPath);
        AddRecoveryEntry(record, "DisplayFPGA", FirmwareWizard_UpdateType_DisplayFPGAUpdate,
                         sRootPath);
        // Both display parts are required: if the manifest lacks a version for one of them, the
        // recovery is refused as a whole.
        bComplete = record.pending.size() == 2;
        break;
    case FirmwareRecovery_Sentrel:
        // With hardware id 0 the step asks the bootloader for it and resolves the file then.
        record.pending.append(MakeEntry(
            FirmwareWizard_UpdateType_SentrelRecovery, 0,
            RequiredVersion(record.hardwareId, "Sentrel"),
            record.hardwareId
                ? ResolveFirmwareFile(record.hardwareId, QStringLiteral("Sentrel"), sRootPath)
                : QString()));
        bComplete = true;
        break;
    case FirmwareRecovery_Controller:
    case FirmwareRecovery_GenericTracker:
        AddRecoveryEntry(record, "VRC", FirmwareWizard_UpdateType_VRCUpdate, sRootPath);
        AddRecoveryEntry(record, "SentrelFPGA", FirmwareWizard_UpdateType_SentrelFPGAUpdate,
                         sRootPath);
        // Counted before the mode step is added, which would raise the number to three.
        bComplete = record.pending.size() == 2;
        if (bComplete && Manifest().CanUpdateMultiple(record.hardwareId)) {
            if (record.recoveryType == FirmwareRecovery_Controller)
                record.multiUpdateController = true;
            else
                record.multiUpdateTracker = true;
            // The recovery adds the step out of the bootloader but none into it.
            record.pending.append(
                MakeEntry(FirmwareWizard_UpdateType_ExitBootloaderMode, 0, 0, {}));
        }
        break;
    case FirmwareRecovery_Dongle:
        AddRecoveryEntry(record, "Dongle", FirmwareWizard_UpdateType_DongleUpdate, sRootPath);
        bComplete = record.pending.size() == 1;
        break;
    case FirmwareRecovery_DongleV2:
        bComplete = BuildDongleV2RecoveryPlan(record, sRootPath);
        break;
    case FirmwareRecovery_BaseStation: {
        const uint64_t ulRequired = RequiredVersion(record.hardwareId, "Firmware");
        // The required version is given as the installed one too. PrunePlan drops a generation 2
        // entry whose installed version is 0, and for both generations it looks for a step back;
        // equal numbers pass these tests.
        if (ulRequired != 0)
            record.pending.append(MakeEntry(
                FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate, ulRequired, ulRequired,
                ResolveFirmwareFile(record.hardwareId, QStringLiteral("Firmware"), sRootPath)));
        // Of the recoveries this is the one that is pruned: it drops the entry when the file is
        // unresolved, and for a record of the tracking reference class also when the station
        // controller does not support the wireless step.
        PrunePlan(record);
        bComplete = record.pending.size() == 1;
        break;
    }
    case FirmwareRecovery_SentrelV3:
        bComplete = BuildSentrelV3RecoveryPlan(record, sRootPath);
        break;
    case FirmwareRecovery_OnyxaCamera:
        if (IsWindows10OrLater())
            AddRecoveryEntry(record, "Camera", FirmwareWizard_UpdateType_CameraUpdate, sRootPath);
        bComplete = !record.pending.isEmpty();
        break;
    default:
        // Other types count as complete with whatever is pending, so the record is marked as
        // updatable even with an empty plan.
        bComplete = true;
        break;
    }
    if (!bComplete)
        return false;
    record.plan = record.pending;
    record.updateAvailable = true;
    return true;
}

// Removes the entries that cannot or must not be carried out. The loop marks them by setting the
// required version to 0, and one pass at the end removes them, so that indexes and references stay
// valid while later entries are still being looked at.
void CQVRFirmwareWizard::PrunePlan(FirmwareDeviceRecord& record) {
    const int nGeneration = record.deviceClass == vr::TrackedDeviceClass_TrackingReference
                                ? GetBaseStationGeneration(record.hardwareId)
                                : 0;
    CQBaseStationController* pStations = CQBaseStationController::Instance();
    for (qsizetype nEntry = 0; nEntry < record.pending.size(); ++nEntry) {
        FirmwareUpdateEntry& entry = record.pending[nEntry];
        if (entry.requiredVersion == 0)
            continue;
        // Drops steps without a type or a file. For devices other than base stations this is the
        // whole test.
        if (entry.type == FirmwareWizard_UpdateType_Unknown || entry.binPath.isEmpty())
            entry.requiredVersion = 0;
        if (record.deviceClass != vr::TrackedDeviceClass_TrackingReference)
            continue;
        if (nGeneration != 1 && nGeneration != 2) {
            entry.requiredVersion = 0;
            continue;
        }
        const bool bWired =
            nGeneration == 1 && entry.type == FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate;
        // The wired step writes to a drive and does not need the station controller's support; the
        // others are dropped when the controller does not support the component for this
        // generation.
        if (!bWired &&
            !pStations->IsBaseStationSupported(nGeneration, RadioComponent(entry.type))) {
            entry.requiredVersion = 0;
            continue;
        }
        if (nGeneration == 2) {
            if (entry.type == FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate) {
                // A radio entry behind the firmware entry is not removed on the spot but turned
                // into Unknown. The outer loop reaches it later and marks it through the type test
                // above. This works because AddBaseStationEntries appends the radio last.
                for (qsizetype nLater = nEntry + 1; nLater < record.pending.size(); ++nLater)
                    if (record.pending[nLater].type ==
                        FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate)
                        record.pending[nLater].type = FirmwareWizard_UpdateType_Unknown;
            }
            // The bootloader is written just as a step up from a known version. An installed
            // version of 0 counts as unknown, and an equal or newer one is left alone even under a
            // force flag.
            if (entry.type == FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate &&
                (entry.existingVersion == 0 || entry.existingVersion >= entry.requiredVersion))
                entry.requiredVersion = 0;
            // Writing the same version again is allowed here, unlike for the bootloader, but a
            // step back is not. Installed 3008 with required 3008 stays; with required 3000 it
            // goes, and so does an entry whose installed version is 0.
            if ((entry.type == FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate ||
                 entry.type == FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate) &&
                (entry.existingVersion == 0 || entry.requiredVersion < entry.existingVersion))
                entry.requiredVersion = 0;
        } else if ((entry.type == FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate ||
                    entry.type == FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate) &&
                   entry.requiredVersion < entry.existingVersion &&
                   entry.existingVersion >= k_ulBaseStationRollbackFloor &&
                   entry.requiredVersion < k_ulBaseStationRollbackFloor) {
            // Crossing the floor of 220 downwards is what is refused. From 436 to 244 passes,
            // since both lie above it; from 210 to 200 passes, since the station is already below;
            // from 436 to 218 is rejected.
            m_log.Log(
                "Rejecting Base station incompatible rollback: Existing:%llu, Required:%llu\n",
                static_cast<unsigned long long>(entry.existingVersion),
                static_cast<unsigned long long>(entry.requiredVersion));
            entry.requiredVersion = 0;
        }
    }
    record.pending.removeIf(
        [](const FirmwareUpdateEntry& entry) { return entry.requiredVersion == 0; });
}

// Firmware files.

QString CQVRFirmwareWizard::ResolveFirmwareFile(uint64_t ulHardwareId, const QString& sComponent,
                                                const QString& sRootPath) const {
    // Turns the manifest's text for a component into a path, and gives an empty one when there is
    // no text or no root to build on. The file need not exist for a plain path; CheckFirmwareFile
    // looks at that.
    const QString sText =
        QString::fromStdString(Manifest().GetString(ulHardwareId, sComponent.toStdString()));
    if (sText.isEmpty())
        return {};
    if (sText.startsWith(QLatin1Char('{'))) {
        // A resource of a driver: "{driver}/firmware/file", or a name in its firmware folder.
        if (vr::IVRResources* pResources = vr::VRResources()) {
            const QByteArray name = sText.toUtf8();
            // Tries the text as a complete resource name first and then as a name in the
            // "firmware" folder. A candidate counts only if it is a file on disk.
            for (const char* pchFolder : {static_cast<const char*>(nullptr), "firmware"}) {
                std::array<char, k_unResourcePathBytes> path{};
                if (pResources->GetResourceFullPath(name.constData(), pchFolder, path.data(),
                                                    uint32_t(path.size())) == 0)
                    continue;
                path.back() = '\0';
                const QString sPath = QString::fromUtf8(path.data());
                if (QFileInfo(sPath).isFile()) {
                    // Kept under the manifest's text, which is the key of the lookup further down
                    // once the resources can no longer be asked.
                    m_driverFirmwareFiles[sText] = sPath;
                    return sPath;
                }
            }
        }
        // The server is stopped while the devices are updated.
        if (const auto found = m_driverFirmwareFiles.find(sText);
            found != m_driverFirmwareFiles.end())
            return found->second;
    }
    // Manifests written for Windows separate with backslashes.
    QString sRelative = sText;
    sRelative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path is taken without the root; the backslashes are replaced first, so that the
    // test and the joining see one kind of separator.
    if (QDir::isAbsolutePath(sRelative))
        return QDir::cleanPath(sRelative);
    return sRootPath.isEmpty() ? QString()
                               : QDir::cleanPath(sRootPath + QLatin1Char('/') + sRelative);
}

void CQVRFirmwareWizard::RememberDriverFirmwareFiles() const {
    // The base stations' controller reads the manifest as it starts, but it does not start while
    // a device waits in its loader, and that device's recovery needs the manifest most of all.
    LoadFirmwareManifest();
    const CFirmwareManifest* pManifest = GetFirmwareManifest();
    // Without the resource interface nothing new could be found, so what was remembered earlier
    // stays as it is.
    if (!pManifest || !vr::VRResources())
        return;
    const Json::Value& manifest = pManifest->GetManifest();
    if (!manifest.isObject())
        return;
    for (const std::string& sKey : manifest.getMemberNames()) {
        const Json::Value& entry = manifest[sKey];
        if (!entry.isObject())
            continue;
        // The manifest's keys are hardware ids in hexadecimal, with or without "0x" in front.
        const uint64_t ulHardwareId = std::strtoull(sKey.c_str(), nullptr, 16);
        for (const std::string& sName : entry.getMemberNames()) {
            // "<component>Bin", and its "BETA" variant, name the files.
            const size_t unBin = sName.rfind("Bin");
            // "VRCBin" gives the component "VRC"; a name that starts with its last "Bin" has no
            // component and is skipped. Values without a leading "{" are plain paths that can be
            // resolved at a later time without the server.
            if (unBin == std::string::npos || unBin == 0 || !entry[sName].isString() ||
                !entry[sName].asString().starts_with('{'))
                continue;
            // The returned path is dropped on purpose: the call is made for what
            // ResolveFirmwareFile stores in m_driverFirmwareFiles.
            ResolveFirmwareFile(ulHardwareId, QString::fromStdString(sName.substr(0, unBin)),
                                m_sRootPath);
        }
    }
}

// Tells apart a component the manifest does not name, a file that is not there and a file that is
// empty, and logs which it was. The path is handed out even when the file fails the check, but
// stays untouched when the manifest has no text. The casts are needed because this method is const
// and Log is not.
EFirmwareFailure CQVRFirmwareWizard::CheckFirmwareFile(const FirmwareDeviceRecord& record,
                                                       const QString& sComponent,
                                                       QString* pPath) const {
    if (Manifest().GetString(record.hardwareId, sComponent.toStdString()).empty()) {
        const_cast<CVRLog&>(m_log).Log("ERROR! Did not find %s in firmware manifest for 0x%llx\n",
                                       qUtf8Printable(sComponent),
                                       static_cast<unsigned long long>(record.hardwareId));
        return FirmwareWizard_Failure_BinNotInManifest;
    }
    // Each component has its own file: a step that writes two asks for both.
    const QString sPath = ResolveFirmwareFile(record.hardwareId, sComponent, m_sRootPath);
    if (pPath)
        *pPath = sPath;
    const EFirmwareFailure eFailure = CheckFirmwareFileContents(sPath);
    if (eFailure == FirmwareWizard_Failure_BinNotOnDisk) {
        const_cast<CVRLog&>(m_log).Log("ERROR! Did not find bin '%s' on disk for 0x%llx\n",
                                       qUtf8Printable(sPath),
                                       static_cast<unsigned long long>(record.hardwareId));
    } else if (eFailure == FirmwareWizard_Failure_BinEmpty) {
        const_cast<CVRLog&>(m_log).Log("ERROR! The bin '%s' for 0x%llx is empty\n",
                                       qUtf8Printable(sPath),
                                       static_cast<unsigned long long>(record.hardwareId));
    }
    return eFailure;
}

EFirmwareFailure CQVRFirmwareWizard::CheckFirmwareFileContents(const QString& sPath) {
    const QFileInfo file(sPath);
    // A folder of that name counts as missing too, since isFile is false for it.
    if (sPath.isEmpty() || !file.isFile())
        return FirmwareWizard_Failure_BinNotOnDisk;
    return file.size() == 0 ? FirmwareWizard_Failure_BinEmpty : FirmwareWizard_Failure_None;
}

// Puts the interrupted step back at the front, so that a retry resumes with it before the
// remaining ones. Without a target nothing changes, not even the failure.
bool CQVRFirmwareWizard::RequeueCurrentEntry() {
    if (!m_pTarget)
        return false;
    bool bRequeued = false;
    // An Unknown type marks an empty slot, which is what the exchange below leaves behind.
    if (m_pTarget->currentEntry.type != FirmwareWizard_UpdateType_Unknown) {
        // Moved, not copied: a second Retry before the entry ran again must not queue it twice.
        m_pTarget->pending.prepend(std::exchange(m_pTarget->currentEntry, FirmwareUpdateEntry{}));
        bRequeued = true;
    }
    // The failure state is cleared even when nothing was put back; the result tells whether an
    // entry was.
    m_pTarget->retryCount = 0;
    m_pTarget->failed = false;
    m_eFailure = FirmwareWizard_Failure_None;
    return bRequeued;
}
