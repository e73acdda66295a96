#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/// What the status app knows of one tracked device, as a report needs it.
struct SystemReportDevice_Inputs_t {
    int32_t nIndex = 0;
    /// 1 headset, 2 controller, 3 generic tracker, 4 base station.
    int32_t nClass = 0;
    QString sClassText;
    bool bNeedsFirmwareUpdate = false;
};

/// The status app's own state that a system report shows. Taken on the GUI thread, which owns
/// it, before each report run, and handed whole to the report worker's thread.
struct SystemReportInputs_t {
    QString sQuarnUniverse;
    QString sQuarnBranch;
    uint32_t unQuarnAppId = 0;
    /// The headset's tracking system as the runtime connection read it, or its "no driver" text.
    QString sTracking;
    bool bAdmin = false;
    /// 1 and 2 are the two makers' direct modes; anything else is unknown.
    int32_t nDirectModeVendor = 0;
    QString sDirectModeVersion;
    /// The frame-drop summary; empty without frame statistics.
    QString sPerformanceDrops;
    bool bHasCompositor = false;
    /// Devices by index, of those that have a status object.
    std::vector<SystemReportDevice_Inputs_t> devices;
    /// Known base stations' names, when the base-station manager runs.
    std::optional<QStringList> baseStationNames;
    bool bFirmwareBetaOverride = false;
};

/// Parts of that state that live in parts of the status app above the report: the core sets
/// them once at start. Each may be empty.
struct SystemReportHooks_t {
    std::function<QString()> performanceSummary;
    std::function<std::optional<QStringList>()> baseStationNames;
};

void SetSystemReportHooks(SystemReportHooks_t hooks);

/// GUI thread only.
SystemReportInputs_t CaptureSystemReportInputs();
