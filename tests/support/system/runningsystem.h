#pragma once

#include "support/privatesystem.h"
#include "support/system/reservedport.h"
#include "support/system/serverconnection.h"

#include <json/value.h>

namespace support {

/// A private system whose server the test starts and stops itself.
class StoppedSystem : public PrivateSystem {
protected:
    /// Seeds the GPU's speed, which a compositor would otherwise measure for seconds, and gives the
    /// headset a black background in place of the default sky.
    StoppedSystem();

    /// Takes a bool, a number or a text. While the server is stopped the value holds from each
    /// later start on; while it runs, it is set as a client would set it.
    void SetSetting(const std::string& sSection, const std::string& sKey, const Json::Value& value);

    /// Lists a driver's folder in the path registry, for the next start.
    void AddExternalDriver(const std::string& sFolder);

    /// Returns when the server answers. It has loaded no driver yet.
    void StartServer(Arguments arguments = {});

    /// Starts the server and has it load its drivers: the simulated headset, unless settings say
    /// otherwise. The test's process is no client afterwards, and may become one.
    void StartSystem(Arguments arguments = {});

    /// Asks the server to terminate, and gives its exit code.
    std::optional<int> StopServer();
    void KillServer();

    /// Kills the system's compositor, as kill -9 does; its process id, or 0 when there was not
    /// just one.
    static uint32_t KillCompositor();
    /// Whether just one compositor runs, and another than that one.
    static bool IsCompositorReplaced(uint32_t unKilled);
    /// Kills the compositor and waits for the one that its clients start in its place.
    [[nodiscard]] static bool ReplaceCompositor() {
        const uint32_t unKilled = KillCompositor();
        return unKilled != 0 && WaitFor([&] { return IsCompositorReplaced(unKilled); });
    }

    /// Lets go of the server, which may then end as idle, and gives its exit code.
    std::optional<int> WaitForServerExit();

    CChildProcess& ServerProcess() { return m_server.value(); }

    /// The fixture's own way to the server. It is no client.
    CServerConnection& Server() { return m_connection.value(); }

    /// The driver's answer; empty when there is no such device.
    std::string DebugRequest(vr::TrackedDeviceIndex_t unDevice, const std::string& sRequest) {
        return Server().DebugRequest(unDevice, sRequest).value_or("");
    }

    /// Presses or lets go a button of the device as its owner would: a trigger's value moves with
    /// its click, as a real one does. False when the driver refused it.
    [[nodiscard]] bool PressButton(vr::TrackedDeviceIndex_t unDevice, const std::string& sInput,
                                   bool bDown) {
        const std::string sValue = bDown ? " 1" : " 0";
        std::string sRequest = "input /input/" + sInput + "/click" + sValue;
        if (sInput == "trigger")
            sRequest += " /input/trigger/value" + sValue;
        return DebugRequest(unDevice, sRequest) == "ok";
    }

    [[nodiscard]] bool WaitForServerLog(std::string_view sText) const {
        return WaitForLog("trackhub.txt", sText);
    }

    /// The port of this system's web interface: each has its own, and 27062 is for the tests
    /// that hold the CTest resource "web_port_27062" and set it themselves.
    uint16_t WebPort() const { return m_webPort.Get(); }

private:
    CReservedPort m_webPort;
    Json::Value m_startupSettings;
    std::optional<CChildProcess> m_server;
    std::optional<CServerConnection> m_connection;
};

/// A private system that runs on the simulated headset: a headset at index 0, and the left and
/// right controller at 1 and 2. A subclass changes settings for the start in its constructor.
class RunningSystem : public StoppedSystem {
protected:
    void SetUp() override { StartSystem(); }
};

} // namespace support
