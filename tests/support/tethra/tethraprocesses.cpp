/*
 * Starts the headset and relay programs and talks to them in lines: each command written is
 * answered by the next line read. Both therefore depend on their first line, the ready line, being
 * read before any command. UseStreamingGpu only sets environment variables, which programs started
 * later take over.
 */
#include "support/tethra/tethraprocesses.h"

#include "support/privatefolders.h"
#include "vrcore/json.h"

namespace support {

namespace {

// The headset and the network between it and the PC are stand-ins, built beside the tests.
CChildProcess StartWith(const char* pchProgram, Arguments arguments) {
    // The program's path goes in front, as the first argument, and the caller's options follow it.
    arguments.insert(arguments.begin(), BuildPath(std::string("testbin/") + pchProgram));
    return StartProgram(std::move(arguments));
}

// "ok {"echo":3}" gives the object after the first three characters. A line without "ok ", such as
// "(no answer)", gives a null value, in which a missing number reads as 0.
Json::Value AnswerJson(const std::string& sLine) {
    Json::Value value;
    if (sLine.starts_with("ok "))
        Json_ParseString(sLine.substr(3), value);
    return value;
}

} // namespace

void UseStreamingGpu(CPrivateFolders& folders, const std::string& sVendorId) {
    // Both makers' encoder libraries have stand-ins, found where the system's own would be.
    folders.SetVariable("LD_LIBRARY_PATH", BuildPath("testbin/vendor/nvapi") + ":" +
                                               BuildPath("testbin/vendor/videoruntime"));
    folders.SetVariable("VK_LAYER_PATH", BuildPath("testbin/vendor/vulkanmaker"));
    folders.SetVariable("VK_INSTANCE_LAYERS", "VK_LAYER_LUMETRA_second_maker");
    folders.SetVariable("LUMETRA_SIM_GPU_HIDE_NOTHING", "1");
    folders.SetVariable("LUMETRA_SIM_GPU_VENDOR_ID", sVendorId);
}

CHeadsetProgram::CHeadsetProgram(Arguments arguments)
    : m_process(StartWith("tethraheadset", std::move(arguments))) {}

// Takes one line of output, so call it once before Run, which would otherwise take the ready line
// for its answer.
bool CHeadsetProgram::Ready() {
    const auto line = m_process.ReadLine();
    return line && line->starts_with("ready");
}

std::string CHeadsetProgram::Run(std::string_view svCommand) {
    m_process.WriteLine(svCommand);
    return m_process.ReadLine().value_or("(no answer)");
}

Json::Value CHeadsetProgram::Received() {
    return AnswerJson(Run("received"));
}

CProxyProgram::CProxyProgram(uint16_t usDriverPort, std::string_view svMode)
    : m_process(StartWith("lossyproxy", {"--driver", "127.0.0.1:" + std::to_string(usDriverPort),
                                         "--mode", std::string(svMode), "--seed", "7"})) {
    // "ready 40123" gives port 40123, the text from the sixth character on; with another line, or
    // none, the port stays 0.
    const auto line = m_process.ReadLine();
    if (line && line->starts_with("ready "))
        m_usPort = static_cast<uint16_t>(std::stoi(line->substr(6)));
}

std::string CProxyProgram::Run(std::string_view svCommand) {
    m_process.WriteLine(svCommand);
    return m_process.ReadLine().value_or("(no answer)");
}

Json::Value CProxyProgram::Counters() {
    return AnswerJson(Run("counters"));
}

} // namespace support
