/*
 * Names and checks the supervisor's folder, turns service statuses into JSON and back, and moves
 * single JSON objects over a stream socket. The library and the supervisor both use it, so the two
 * ends agree on keys and framing. WriteMessage ends its text with the newline at which ReadMessage
 * stops, which lets the reader answer while the connection is still open.
 */
#include "servicemanager/protocol/supervisorprotocol.h"

#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ReadMessage tests this before each chunk, so a text can run up to 4095 bytes past it.
constexpr size_t k_unLongestMessage = 1 << 20;

} // namespace

std::string GetSupervisorFolder() {
    // A variable that is set but empty counts as unset.
    const char* pchFolder = std::getenv("LUMETRA_SERVICE_MANAGER_DIR");
    return pchFolder && *pchFolder ? pchFolder : "/run/lumetra-services";
}

std::string GetSupervisorSocketPath() {
    return JoinPath(GetSupervisorFolder(), "supervisor.sock");
}

os::CStatus CheckSupervisorFolder(const std::string& sFolder) {
    struct stat status;
    // lstat does not follow a symbolic link, so a link to a good folder fails as ENOTDIR.
    if (lstat(sFolder.c_str(), &status) != 0)
        return os::CError::Last();
    if (!S_ISDIR(status.st_mode))
        return os::CError(ENOTDIR);
    // Mode 0755 passes when root owns the folder; 0775 gives EACCES.
    if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)))
        return os::CError(EACCES);
    return {};
}

Json::Value StatusToJson(const ServiceStatus_t& status) {
    Json::Value value;
    value["state"] = uint32_t(status.eState);
    value["exit_code"] = status.unExitCode;
    value["service_exit_code"] = status.unServiceExitCode;
    value["check_point"] = status.unCheckPoint;
    value["wait_hint_ms"] = status.unWaitHintMs;
    value["process_id"] = status.unProcessId;
    value["system_process"] = status.bRunsInSystemProcess;
    return value;
}

ServiceStatus_t StatusFromJson(const Json::Value& value) {
    const uint32_t unState = JsonAsUint32(JsonMember(value, "state"), 1);
    // A number outside 1 to 7 must not become an enumerator: 9 reads as Stopped.
    return {.eState = unState >= 1 && unState <= 7 ? EServiceRunState(unState)
                                                   : EServiceRunState::Stopped,
            .unExitCode = JsonAsUint32(JsonMember(value, "exit_code")),
            .unServiceExitCode = JsonAsUint32(JsonMember(value, "service_exit_code")),
            .unCheckPoint = JsonAsUint32(JsonMember(value, "check_point")),
            .unWaitHintMs = JsonAsUint32(JsonMember(value, "wait_hint_ms")),
            .unProcessId = JsonAsUint32(JsonMember(value, "process_id")),
            .bRunsInSystemProcess = JsonAsBool(JsonMember(value, "system_process"))};
}

bool ReadMessage(int nSocket, Json::Value& message) {
    std::string sText;
    char chunk[4096];
    while (sText.find('\n') == std::string::npos && sText.size() < k_unLongestMessage) {
        const ssize_t nRead = recv(nSocket, chunk, sizeof(chunk), 0);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        // A stream may deliver the object in pieces, so they are gathered until the newline.
        sText.append(chunk, nRead);
    }
    std::string sError;
    return Json_ParseString(sText, message, &sError) == JsonResult_Ok && message.isObject();
}

bool WriteMessage(int nSocket, const Json::Value& message) {
    const std::string sText = Json_ToCompactString(message) + "\n";
    for (size_t unDone = 0; unDone < sText.size();) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that could end the process.
        const ssize_t nSent =
            send(nSocket, sText.data() + unDone, sText.size() - unDone, MSG_NOSIGNAL);
        if (nSent < 0 && errno == EINTR)
            continue;
        if (nSent <= 0)
            return false;
        unDone += nSent;
    }
    return true;
}
