/*
 * Runs a PulseAudio daemon as a child that is configured by its command line alone. The
 * constructor picks a socket path, publishes it in PULSE_SERVER and starts the daemon; a test then
 * waits for the socket file before it connects.
 */
#include "support/soundserver.h"

#include <filesystem>

namespace support {
namespace {

constexpr const char* k_pchPulseAudio = "pulseaudio";

// With -n the daemon skips its default script and loads just the modules named here. It must stay
// in the foreground, as a daemon that forked away would outlive the child that is killed, and it
// must not end while no client is connected.
Arguments ServerArguments(const std::vector<std::string>& modules, const std::string& sSocket) {
    Arguments arguments = {k_pchPulseAudio, "-n", "--daemonize=no", "--exit-idle-time=-1",
                           "--log-target=null"};
    for (const std::string& sModule : modules)
        arguments.insert(arguments.end(), {"-L", sModule});
    // Modules load in the order given, so the devices exist by the time the socket does.
    arguments.insert(arguments.end(),
                     {"-L", "module-native-protocol-unix auth-anonymous=1 socket=" + sSocket});
    return arguments;
}

} // namespace

// The remapped source reads the monitor of the microphone's sink, so it has to follow that sink in
// the list.
std::vector<std::string> StreamingDeviceModules(uint32_t unSpeakersRate) {
    return {
        "module-null-sink sink_name=quarn_speakers rate=" + std::to_string(unSpeakersRate) +
            " channels=2 format=float32le "
            "sink_properties='device.description=\"Quarn Streaming Speakers\"'",
        "module-null-sink sink_name=quarn_microphone rate=48000 channels=2 format=float32le "
        "sink_properties='device.description=\"Quarn Streaming Microphone\"'",
        "module-remap-source master=quarn_microphone.monitor source_name=quarn_microphone_input "
        "source_properties='device.description=\"Quarn Streaming Microphone\"'",
    };
}

std::optional<std::string> CPrivateSoundServer::FindMissingProgram() {
    return support::FindMissingProgram({k_pchPulseAudio});
}

CPrivateSoundServer::CPrivateSoundServer(CPrivateFolders& folders,
                                         const std::vector<std::string>& modules)
    : m_sSocket(folders.TempPath("pulse")), m_process(Start(folders, modules, m_sSocket)) {}

CChildProcess CPrivateSoundServer::Start(CPrivateFolders& folders,
                                         const std::vector<std::string>& modules,
                                         const std::string& sSocket) {
    folders.SetVariable("PULSE_SERVER", "unix:" + sSocket);
    return StartProgram(ServerArguments(modules, sSocket));
}

bool CPrivateSoundServer::WaitUntilListening() const {
    return WaitFor([&] { return std::filesystem::exists(m_sSocket); });
}

} // namespace support
