// What a program on the machine may send to the web interface: HTTP requests, parsed by the web
// server and answered by the routes, and the action manifest that the "actionmanifest" route
// reads. The server runs in this process with the simulated headset, its web interface on a port
// of its own. An input is the manifest's text, a line "--- request", and the request's bytes as
// they go on the connection; without that line it is all request. "@PORT@" in the request stands
// for the port, which a Host or Origin that the gate lets pass must name.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/hostthread.h"
#include "fuzz/support/pipeclient.h"
#include "support/system/reservedport.h"
#include "trackhub/core/trackhub.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto k_frameInterval = std::chrono::milliseconds(10);
constexpr std::string_view k_svRequestLine = "\n--- request\n";
constexpr const char* k_pchAppKey = "fuzz.web.app";

/// The server, run on a thread of its own until the process exits.
class CServerThread {
public:
    uint16_t Port() const { return m_port.Get(); }
    std::string ManifestPath() const { return fuzz::Folders().TempPath("web/actions.json"); }

    /// Takes the server down before the process's own objects go. Again, it does nothing.
    void Stop() {
        m_bStop = true;
        m_host.Join();
    }

private:
    /// An application whose action manifest each input rewrites, and the port for the web
    /// interface, in the files that the server reads at its start.
    void WriteFiles() const {
        Json::Value settings;
        settings["lumetra"]["webInterfacePort"] = Port();
        Json_WriteFile(fuzz::Folders().ConfigPath("lumetra.vrsettings"), settings);
        const std::string sManifest = fuzz::WriteInputFile(
            "web/app.vrmanifest", R"({"applications": [{"app_key": ")" + std::string(k_pchAppKey) +
                                      R"(", "launch_type": "url", "url": "fuzz://",
                                      "action_manifest_path": ")" +
                                      ManifestPath() + "\"}]})");
        Json::Value list;
        list["manifest_paths"].append(sManifest);
        Json_WriteFile(fuzz::Folders().ConfigPath("appconfig.json"), list);
        fuzz::WriteInputFile("web/actions.json", "{}");
    }

    void Run(const fuzz::CHostThread::Report_t& report) {
        WriteFiles();
        CTrackHub server({.sConfigFolder = fuzz::Folders().ConfigPath()});
        report(server.Init());
        while (!m_bStop) {
            server.RunFrame();
            std::this_thread::sleep_for(k_frameInterval);
        }
    }

    const support::CReservedPort m_port;
    std::atomic<bool> m_bStop = false;
    fuzz::CHostThread m_host{[this](const auto& report) { Run(report); }};
};

CServerThread& Server() {
    static CServerThread s_server;
    return s_server;
}

/// Sends the bytes as they are on a connection of their own, and reads the answer to its end, so
/// that the server has dealt with all of it when this returns.
void SendRequest(uint16_t unPort, std::string_view svBytes) {
    const int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0)
        std::abort();
    const timeval timeout{.tv_sec = 5, .tv_usec = 0};
    setsockopt(nSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(unPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        std::abort(); // The server is gone.
    for (size_t unSent = 0; unSent < svBytes.size();) {
        const ssize_t nSent =
            send(nSocket, svBytes.data() + unSent, svBytes.size() - unSent, MSG_NOSIGNAL);
        if (nSent <= 0)
            break;
        unSent += nSent;
    }
    shutdown(nSocket, SHUT_WR);
    char buffer[4096];
    while (recv(nSocket, buffer, sizeof(buffer), 0) > 0) {
    }
    close(nSocket);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Folders();
    InitHighResTimer();
    SetEnvironmentVariableAsString("VR_OVERRIDE", LUMETRA_FUZZ_RUNTIME_DIR);
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", k_pchServerAppKey);
    Server();
    // libFuzzer calls no FuzzTargetEnd at the end of its runs: there the exit handler stands in.
    std::atexit([] { Server().Stop(); });
    fuzz::KeepServerAlive();
    return 0;
}

extern "C" void FuzzTargetEnd() {
    Server().Stop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    std::string_view svRequest = fuzz::AsText(pData, unSize);
    if (const size_t unLine = svRequest.find(k_svRequestLine); unLine != std::string_view::npos) {
        fuzz::WriteInputFile("web/actions.json", svRequest.substr(0, unLine));
        svRequest.remove_prefix(unLine + k_svRequestLine.size());
    }
    SendRequest(Server().Port(),
                StringReplaceAll(svRequest, "@PORT@", std::to_string(Server().Port())));
    return 0;
}
