#pragma once

// A private system whose server runs the streaming driver in place of the simulated headset,
// with the standalone headset program and, where a test asks, the lossy relay in between: all
// of them processes.

#include "support/system/runningsystem.h"
#include "support/tethra/tethraprocesses.h"

#include <memory>
#include <optional>
#include <string>

namespace support {

class TethraSystem : public StoppedSystem {
protected:
    /// The streaming driver is the one driver; svMode is its "reqEncMode" ("open", "mid", "aes").
    explicit TethraSystem(std::string_view svMode = "mid");

    /// The PC's GPU as the maker's of that PCI vendor id, in hex ("10de" by default, whose
    /// libraries' stand-ins are on the library path): a layer gives every process's GPU that id
    /// and hides none of its extensions. For the next start.
    void UseGpuOf(const std::string& sVendorId);

    /// Starts the server with the driver and waits for the connection text that it publishes.
    void StartTethra();
    /// "/quarn/vr_connection_ready" as the store client would hand it to the headset.
    const std::string& ConnectionText() const { return m_sConnectionText; }
    /// The data link's port, from the connection text.
    uint16_t LinkPort() const;

    /// Through a relay when pProxy is given; more options follow the connection.
    CHeadsetProgram StartHeadset(Arguments options = {}, CProxyProgram* pProxy = nullptr);
    CProxyProgram StartProxy();

    /// Until the driver answers the headset's echo requests, which it does once the headset's
    /// tracking made it the peer; a request or its answer may be lost.
    [[nodiscard]] static bool WaitUntilAnswered(CHeadsetProgram& headset);

private:
    std::string m_sMode;
    std::string m_sConnectionText;
};

} // namespace support
