#pragma once

// What the wizard knows of one device and the plan of steps that updates it. The wizard owns 64
// records by tracked device index and a target: the record that the running update works on.

#include "statuspanel/firmware/firmwaretypes.h"

#include <QList>
#include <QString>

#include <cstdint>

/// One step of a plan; a value copied whole.
struct FirmwareUpdateEntry {
    EFirmwareUpdateType type = FirmwareWizard_UpdateType_Unknown;
    /// What the device reports; 0 when unknown.
    uint64_t existingVersion = 0;
    /// What the manifest asks for; an entry whose required version is 0 is pruned.
    uint64_t requiredVersion = 0;
    /// A dongle's serial, a serial port dongle's USB serial, or the device's serial for a
    /// recovery, where the step addresses something besides the device itself.
    QString target;
    /// The firmware file's full path; empty when the manifest names none.
    QString binPath;
};

struct FirmwareDeviceRecord {
    static constexpr uint32_t k_unNoIndex = 0xFFFFFFFF;

    /// The tracked device index, or k_unNoIndex for a base station picked by its address.
    uint32_t index = k_unNoIndex;
    /// The runtime's tracked device class: 1 headset, 2 controller, 3 tracker, 4 base station.
    int32_t deviceClass = 0;
    /// Keys the manifest as "0x%08llx". A probe reads 32 bits; everything else keeps 64.
    uint64_t hardwareId = 0;
    bool updateAvailable = false;
    bool updateRequired = false;
    /// The owner updates it through manualUpdateUrl.
    bool manualUpdate = false;
    /// A step failed for good.
    bool failed = false;
    /// The tool keeps the device in its bootloader between steps.
    bool multiUpdateController = false;
    bool multiUpdateTracker = false;
    bool inBootloader = false;
    EFirmwareRecoveryType recoveryType = FirmwareRecovery_None;
    int32_t retryCount = 0;
    /// What the step that just ended asks to wait before the next, in milliseconds.
    int32_t stepDelayMs = 0;
    QString manualUpdateUrl;
    /// "0" in a recovery until a probe sets it; the address for a base station picked by it.
    QString serialNumber;
    QString programmingTarget;
    QString connectedDongle;
    /// The mount point of the station's bootloader drive, with a trailing "/".
    QString drivePath;
    FirmwareUpdateEntry currentEntry;
    /// The whole plan as built; the progress display counts it.
    QList<FirmwareUpdateEntry> plan;
    /// Not started yet; the builders append, the steps take from the front.
    QList<FirmwareUpdateEntry> pending;
};
