#pragma once

#include "driver_null/simulateddevice.h"
#include "driver_null/simulateddisplay.h"
#include "driver_null/simulatedlinkbox.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <string>
#include <vector>

class CSimulatedCamera;
class CSimulatedPanel;

class CSimulatedHeadset final : public CSimulatedDevice {
public:
    CSimulatedHeadset(const vr::DriverServices_t& services, const SimulatorSettings_t& settings,
                      CSimulatedPanel& panel);
    ~CSimulatedHeadset() override;

    void* GetComponent(const char* pchVersion) override;

    /// The compositor asks a driver for another refresh rate by writing this property.
    void FollowDisplayFrequency();
    /// On the server's main thread: hears where the user clicked.
    void PumpMailbox() { m_mailbox.PumpMessages(); }

private:
    void OnActivate() override;
    void OnSample() override;
    void OnReset() override;

    void WriteDisplayProperties();
    void WriteHiddenAreaMeshes() const;
    void AddCommands();
    void ListenForClicks();

    CSimulatedPanel& m_panel;
    CSimulatedDisplay m_display;
    const SimulatorSettings_t m_settings;
    std::unique_ptr<CSimulatedCamera> m_pCamera;
    /// With the setting linkBox only.
    std::unique_ptr<CSimulatedLinkBox> m_pLinkBox;
    vr::VRInputComponentHandle_t m_ulEyeTracking = 0;
    vr::EyeTrackingData_t m_gaze;
    /// "driver_hmd", to which the compositor tells each click of the laser.
    CVRMailbox m_mailbox;
    bool m_bHearsClicks = false;
    std::vector<std::string> m_clicks; ///< Until asked for, under the device's mutex.
    /// What a tracking recording takes in, as it was asked to start; empty while none runs.
    /// Under the device's mutex.
    std::string m_sRecording;
    /// Switched by the status app around its Bluetooth LE work with the base stations.
    std::atomic<bool> m_bRadioInBleMode = false;
};
