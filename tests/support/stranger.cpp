/*
 * Makes a temporary system user and runs Python programs as that user, each passed as text through
 * runuser. The object owns the account through its name: the destructor removes the user it names,
 * and a moved-from object has an empty name and removes nothing.
 */
#include "support/stranger.h"

#include <unistd.h>

namespace support {
namespace {

constexpr const char* k_pchPython = "/usr/bin/python3";

// Waiting on the listener and on standard input together lets the program end as soon as its input
// closes, when readline gives an empty string. A connection that sends nothing within five seconds
// is closed without a "request" line.
constexpr std::string_view k_svHoldPort = R"(
import select, socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', int(sys.argv[1])))
listener.listen(8)
print('listening', flush=True)
page = b'<!doctype html><title>stranger</title><body>stranger</body>'
while True:
    ready, _, _ = select.select([listener, sys.stdin], [], [])
    if sys.stdin in ready and not sys.stdin.readline():
        break
    if listener in ready:
        connection, _ = listener.accept()
        connection.settimeout(5)
        try:
            request = connection.recv(65536)
        except OSError:
            request = b''
        if request:
            print('request', request.split(b'\r\n', 1)[0].decode(), flush=True)
            connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close'
                               b'\r\nContent-Length: %d\r\n\r\n' % len(page) + page)
        connection.close()
)";

/// Copies a program that only waits under the name, to a folder of its own, and becomes it.
constexpr std::string_view k_svRunNamed = R"(
import os, shutil, sys, tempfile
program = os.path.join(tempfile.mkdtemp(), sys.argv[1])
shutil.copy('/bin/sleep', program)
os.execv(program, [program, '600'])
)";

/// Runs a program to its end and gives its exit code.
int Run(Arguments arguments) {
    // The output is read to its end before the wait, since a child whose pipe is full would block
    // and never exit. No exit code counts as -1, so a caller that compares with 0 sees a failure.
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
    // The process id keeps the users of tests that run side by side apart: process 4321 makes
    // lmstranger4321.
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

// What follows "--" is the command that runuser starts, and what follows the program's text
// reaches it as sys.argv[1] and on.
CChildProcess CStranger::StartPython(std::string_view svProgram, const Arguments& arguments) const {
    Arguments command{"/usr/sbin/runuser",   "-u", m_sName, "--", k_pchPython, "-c",
                      std::string(svProgram)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return CChildProcess({.arguments = std::move(command)}, CChildProcess::EErrors::ToOutput);
}

std::string CStranger::RunPython(std::string_view svProgram, const Arguments& arguments) const {
    CChildProcess program = StartPython(svProgram, arguments);
    std::string sOutput = program.ReadAll();
    program.Wait();
    return sOutput;
}

CChildProcess CStranger::HoldPort(uint16_t unPort) const {
    CChildProcess holder = StartPython(k_svHoldPort, {std::to_string(unPort)});
    // This read blocks until the port is bound and listening. If Python fails instead, the line is
    // part of its error text, and the test fails here with that line in the message.
    EXPECT_EQ(holder.ReadLine(), "listening");
    return holder;
}

// The Python process replaces itself by the copied program, so the process id stays and the name
// changes a moment after this returns; a caller that looks for the name has to wait for it.
CChildProcess CStranger::RunProgramNamed(std::string_view svFileName) const {
    return StartPython(k_svRunNamed, {std::string(svFileName)});
}

} // namespace support
