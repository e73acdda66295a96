#include "support/tethra/tethraprocesses.h"

#include "support/privatefolders.h"
#include "vrcore/json.h"

namespace support {

namespace {

CChildProcess StartWith(const char* pchProgram, Arguments arguments) {
    arguments.insert(arguments.begin(), RuntimePath(std::string("bin/linux64/") + pchProgram));
    return StartProgram(std::move(arguments));
}

Json::Value AnswerJson(const std::string& sLine) {
    Json::Value value;
    if (sLine.starts_with("ok "))
        Json_ParseString(sLine.substr(3), value);
    return value;
}

} // namespace

CHeadsetProgram::CHeadsetProgram(Arguments arguments)
    : m_process(StartWith("tethraheadset", std::move(arguments))) {}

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
