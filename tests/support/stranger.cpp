#include "support/stranger.h"

#include <unistd.h>

namespace support {
namespace {

constexpr const char* k_pchPython = "/usr/bin/python3";

/// Runs a program to its end and gives its exit code.
int Run(Arguments arguments) {
    CChildProcess program({.arguments = std::move(arguments)}, CChildProcess::EErrors::ToOutput);
    program.ReadAll();
    return program.Wait().value_or(-1);
}

} // namespace

std::optional<CStranger> CStranger::Make(std::string& sWhyNot) {
    if (geteuid() != 0) {
        sWhyNot = "Only the root can make another user";
        return std::nullopt;
    }
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/runuser", X_OK) != 0 ||
        access(k_pchPython, X_OK) != 0) {
        sWhyNot = "useradd, runuser or python3 is missing";
        return std::nullopt;
    }
    std::string sName = "lmstranger" + std::to_string(getpid());
    if (Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
             sName}) != 0) {
        sWhyNot = "useradd could not make a user";
        return std::nullopt;
    }
    return CStranger(std::move(sName));
}

CStranger::~CStranger() {
    if (!m_sName.empty())
        Run({"/usr/sbin/userdel", m_sName});
}

std::string CStranger::RunPython(std::string_view svProgram, const Arguments& arguments) const {
    Arguments command{"/usr/sbin/runuser",   "-u", m_sName, "--", k_pchPython, "-c",
                      std::string(svProgram)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CChildProcess program({.arguments = std::move(command)}, CChildProcess::EErrors::ToOutput);
    std::string sOutput = program.ReadAll();
    program.Wait();
    return sOutput;
}

} // namespace support
