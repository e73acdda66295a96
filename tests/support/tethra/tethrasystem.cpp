#include "support/tethra/tethrasystem.h"

#include "support/paths/pathsystem.h"

#include <gtest/gtest.h>

namespace support {

TethraSystem::TethraSystem(std::string_view svMode) : m_sMode(svMode) {
    SetSetting("lumetra", "forcedDriver", "tethra");
    SetSetting("driver_null", "enable", false);
    // As after an earlier session: the driver shows its placeholder headset until one connects.
    SetSetting("LastKnown", "ActualHMDDriver", "tethra");
    SetSetting("driver_tethra", "reqEncMode", m_sMode);
    // The headset activates on the first maker's GPU by default.
    UseStreamingGpu(*this);
}

void TethraSystem::UseGpuOf(const std::string& sVendorId) {
    UseStreamingGpu(*this, sVendorId);
}

void TethraSystem::StartTethra() {
    StartServer();
    // The first client has the server load its drivers; a utility needs no headset, and until
    // one streams in there is only the driver's placeholder.
    CServerConnection client;
    ASSERT_EQ(client.Connect(vr::VRApplication_Utility), vr::VRInitError_None);
    const PathClient_t view;
    ASSERT_TRUE(WaitFor([&] {
        m_sConnectionText =
            view.paths.GetString(vr::k_ulRootPathContainer, "/quarn/vr_connection_ready");
        return !m_sConnectionText.empty();
    })) << "the driver published no connection text";
}

uint16_t TethraSystem::LinkPort() const {
    // "~A~B~flags~~~~key": port B is the second number.
    const size_t unStart = m_sConnectionText.find('~', 1) + 1;
    return static_cast<uint16_t>(std::stoi(m_sConnectionText.substr(unStart)));
}

CHeadsetProgram TethraSystem::StartHeadset(Arguments options, CProxyProgram* pProxy) {
    Arguments arguments{"--connection", m_sConnectionText};
    if (pProxy)
        arguments.insert(arguments.end(), {"--port", std::to_string(pProxy->Port())});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return CHeadsetProgram(std::move(arguments));
}

CProxyProgram TethraSystem::StartProxy() {
    const std::string sMode = m_sMode == "aes" ? "aes0" : m_sMode == "open" ? "open" : "mid0";
    return CProxyProgram(LinkPort(), sMode);
}

bool TethraSystem::WaitUntilAnswered(CHeadsetProgram& headset) {
    const int nBefore = headset.Received()["echo"].asInt();
    return WaitFor([&] {
        headset.Run("echo 1 4");
        return headset.Received()["echo"].asInt() > nBefore;
    });
}

} // namespace support
