#pragma once

#include "support/childprocess.h"
#include "support/ciprograms.h"
#include "support/privatefolders.h"

#include <optional>
#include <string>
#include <vector>

namespace support {

/// A sound server of the test's own: a PulseAudio daemon listening on a socket among the test's
/// files, with the modules given ("module-null-sink sink_name=speakers"), which this process and
/// its children reach through PULSE_SERVER. It is killed with this object.
class CPrivateSoundServer {
public:
    /// Why there is none on this machine: only CI installs PulseAudio, which on a desktop could
    /// displace the user's own. For SKIP_FOR.
    static std::optional<std::string> FindMissingProgram();

    CPrivateSoundServer(CPrivateFolders& folders, const std::vector<std::string>& modules);

    /// Waits until the server listens.
    [[nodiscard]] bool WaitUntilListening() const;
    /// SIGKILL, as a server that ends under its clients. Returns when it has gone.
    void Kill() { m_process.Kill(); }

private:
    static CChildProcess Start(CPrivateFolders& folders, const std::vector<std::string>& modules,
                               const std::string& sSocket);

    std::string m_sSocket;
    CChildProcess m_process;
};

/// The streaming headset's two virtual devices as the store client makes them: the speakers at
/// unSpeakersRate, and the microphone with a recording source of its name over its monitor.
std::vector<std::string> StreamingDeviceModules(uint32_t unSpeakersRate);

} // namespace support
