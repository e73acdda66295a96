// What a program on the machine may send to the web interface: HTTP requests, parsed by the web
// server and answered by the routes, and the action manifest that the "actionmanifest" route
// reads. The server runs in this process with the simulated headset, its web interface on a port
// of its own. An input is the manifest's text, a line "--- request", and the request's bytes as
// they go on the connection; without that line it is all request. "@PORT@" in the request stands
// for the port, which a Host or Origin that the gate lets pass must name.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/serverthread.h"
#include "support/system/reservedport.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr std::string_view k_svRequestLine = "\n--- request\n";
constexpr const char* k_pchAppKey = "fuzz.web.app";

/// The port of the server's web interface, and the action manifest that each input rewrites.
struct WebTarget_t {
    const support::CReservedPort port;
    const std::string sManifestPath = fuzz::Folders().TempPath("web/actions.json");

    /// An application with that action manifest, and the port, in the files that the server reads
    /// at its start.
    void WriteFiles() const {
        Json::Value settings;
        settings["lumetra"]["webInterfacePort"] = port.Get();
        Json_WriteFile(fuzz::Folders().ConfigPath("lumetra.vrsettings"), settings);
        const std::string sManifest = fuzz::WriteInputFile(
            "web/app.vrmanifest", R"({"applications": [{"app_key": ")" + std::string(k_pchAppKey) +
                                      R"(", "launch_type": "url", "url": "fuzz://",
                                      "action_manifest_path": ")" +
                                      sManifestPath + "\"}]})");
        Json::Value list;
        list["manifest_paths"].append(sManifest);
        Json_WriteFile(fuzz::Folders().ConfigPath("appconfig.json"), list);
        fuzz::WriteInputFile("web/actions.json", "{}");
    }
};

WebTarget_t& Target() {
    static auto* s_pTarget = new WebTarget_t();
    return *s_pTarget;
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
    fuzz::StartServerThread(LUMETRA_FUZZ_RUNTIME_DIR, [] { Target().WriteFiles(); });
    return 0;
}

extern "C" void FuzzTargetEnd() {
    fuzz::StopServerThread();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    std::string_view svRequest = fuzz::AsText(pData, unSize);
    if (const size_t unLine = svRequest.find(k_svRequestLine); unLine != std::string_view::npos) {
        fuzz::WriteInputFile("web/actions.json", svRequest.substr(0, unLine));
        svRequest.remove_prefix(unLine + k_svRequestLine.size());
    }
    SendRequest(Target().port.Get(),
                StringReplaceAll(svRequest, "@PORT@", std::to_string(Target().port.Get())));
    return 0;
}
