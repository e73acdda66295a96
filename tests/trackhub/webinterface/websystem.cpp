/*
 * Carries out the fixture's requests: the secret comes from shared memory, and mailbox calls go
 * out as JSON text frames. RegisterMailbox() waits for its reply, while SendToMailbox() returns at
 * once, so a caller must wait for the effect itself.
 */
#include "websystem.h"

#include "vrcommon/sharedstate/webserverstate.h"
#include "vrcore/json.h"

namespace support {

std::string WebSystem::Secret() const {
    CReadOnlySharedBlock<WebServerState_t> state;
    if (!state.Init())
        return {};
    return std::to_string(state.Lock()->ulSecret);
}

Json::Value WebSystem::GetJson(const std::string& sPath,
                               std::map<std::string, std::string> headers) {
    const HttpResponse_t response = Get(sPath, std::move(headers));
    Json::Value value;
    // EXPECT and not ASSERT, because googletest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(response.nStatus, 200) << sPath;
    EXPECT_EQ(Json_ParseString(response.sBody, value), JsonResult_Ok) << response.sBody;
    return value;
}

std::unique_ptr<CWebSocketClient>
WebSystem::OpenSocket(const std::string& sPath, std::map<std::string, std::string> headers) {
    return CWebSocketClient::Connect(
        {.unPort = Port(), .sPath = sPath, .headers = std::move(headers)});
}

Json::Value WebSystem::WaitForFrame(CWebSocketClient& socket, std::string_view svType) {
    // One deadline for the whole loop, so a stream of other frames cannot prolong the wait. Those
    // frames are dropped, and a later call will not find them.
    const os::CDeadline deadline(k_patience);
    while (const auto frame = socket.Receive(deadline)) {
        Json::Value value;
        if (Json_ParseString(frame->sData, value, nullptr) != JsonResult_Ok)
            continue;
        if (JsonGetString(value, "type") == svType || JsonGetString(value, "sType") == svType)
            return value;
    }
    return Json::nullValue;
}

int32_t WebSystem::RegisterMailbox(CWebSocketClient& socket, const std::string& sName) {
    Json::Value request;
    request["type"] = "mailbox_register";
    request["name"] = sName;
    socket.SendText(Json_ToCompactString(request));
    // The -1 stands for a missing reply, which would otherwise pass for success.
    return JsonGetInt32(WaitForFrame(socket, "mailbox_registered"), "error", -1);
}

void WebSystem::SendToMailbox(CWebSocketClient& socket, const std::string& sDestination,
                              const Json::Value& message, const std::string& sFrom) {
    Json::Value request;
    request["type"] = "mailbox_send";
    request["destination"] = sDestination;
    request["message"] = message;
    if (!sFrom.empty())
        request["from"] = sFrom;
    socket.SendText(Json_ToCompactString(request));
}

} // namespace support
