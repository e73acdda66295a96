#pragma once

// What the update steps of the headset, the controllers and the trackers have in common: each kind
// of device is one table of states, slots and limits, and each step a program with its arguments.

#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/system/firmwaremanifestquery.h"

#include <QString>
#include <QStringList>

#include <array>

struct CQVRFirmwareWizard::DeviceKind_t {
    using Slot_t = void (CQVRFirmwareWizard::*)();

    EFirmwareWizardState eProgress;
    EFirmwareWizardState eSuccess;
    EFirmwareWizardState eFail;
    QTimer* CQVRFirmwareWizard::*pProbeTimer;
    ProcessFinishedSlot_t pfnFinished;
    ProcessErrorSlot_t pfnError;
    /// Runs when the list is empty after an exit from the bootloader; none for the headset.
    Slot_t pfnCancel;
    /// Failed runs of a step that are run again.
    int nRetryLimit;
    /// Controllers and trackers mark the target failed when a step cannot begin.
    bool bMarksFailedWhenStepCannotBegin;
    QStringList (*pfnListSerials)();
    /// The serial that the device reports over USB.
    QString FirmwareDeviceRecord::*pProbedSerial;
    /// Counter, the serial looked for, the number found.
    const char* pchProbeLog;
    /// The step slot of each entry type; none where the kind has no such step.
    std::array<Slot_t, 23> steps;
};

struct CQVRFirmwareWizard::ToolStep_t {
    /// For the log, as "CQVRFirmwareWizard::OnStartControllerRadioUpdate".
    const char* pchSlot;
    QString sProgram;
    QStringList arguments;
    /// Takes the program and its arguments.
    const char* pchLogPrefix;
    /// Stored in the target before the tool starts; negative leaves it.
    int nPostStepDelayMs = -1;
    /// A tool that cannot start marks the target failed.
    bool bFailedWhenRefused = false;
    /// The kind's own when none.
    ProcessFinishedSlot_t pfnFinished = nullptr;
};

/// The entry type's token for the log.
QString FirmwareUpdateTypeName(EFirmwareUpdateType eType);

/// The manifest that the status app loaded.
CFirmwareManifestQuery FirmwareManifest();

/// The firmware log's time-outs and retries.
inline constexpr int k_nProbeIntervalMs = 2000;
inline constexpr int k_nMostProbes = 15;
inline constexpr int k_nRetryPauseMs = 3000;
inline constexpr int k_nStepScheduleDelayMs = 50;
inline constexpr int k_nHeadsetToolStepDelayMs = 5000;
inline constexpr int k_nCameraStepDelayMs = 10000;
inline constexpr int k_nHardwareIdQueryRetries = 3;
