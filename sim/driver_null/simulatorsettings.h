#pragma once

#include "tandril/driver.h"

#include <optional>
#include <string>

/// How the compositor's frames reach the panel.
enum class EOutput { Panel, Window, VirtualDisplay, DriverDirect };

/// The slowest gives a loaded machine time to compose each frame.
inline constexpr uint32_t k_refreshRates[] = {8, 15, 30, 72, 90, 120};

/// The section "driver_null", as it is when the driver starts. See docs/simulator.md.
struct SimulatorSettings_t {
    /// Nothing, with a log line, when a value is of no use.
    static std::optional<SimulatorSettings_t> Read(const vr::DriverServices_t& services);

    EOutput eOutput;
    uint32_t unDisplayWidth;
    uint32_t unDisplayHeight;
    uint32_t unRefreshRate;
    uint32_t unRenderWidth;
    uint32_t unRenderHeight;
    bool bShowPanel;
    /// False while the headset waits in its loader: the driver does not report it, and the
    /// system has no headset.
    bool bHeadset;
    bool bControllers;
    /// The version of the main and radio firmware that the controllers report, with their
    /// hardware and their serial as the programming target; 0 for controllers that report none.
    uint64_t ulControllerFirmwareVersion;
    bool bTracker;
    /// The headset is tracked by base stations, whose tracking system raises its own events.
    bool bFarspireTracking;
    /// The folder of the room's base stations ("basestations.json"); empty for none.
    std::string sBaseStationFolder;
    /// The headset's radio for its base stations, as Prop_AdditionalRadioFeatures_Uint64 says.
    uint64_t ulRadioFeatures;
    /// The headset's cable goes through a link box, whose hub and the headset behind it are on
    /// the simulated USB bus below the system root.
    bool bLinkBox;
    std::optional<vr::ECameraStreamFormat> eCameraFormat;
    bool bConformance;
};
