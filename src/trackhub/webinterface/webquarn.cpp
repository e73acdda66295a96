/*
 * Carries binary protobuf messages between web socket clients and the server's mailbox, audio
 * settings and settings. Frames that arrive are only parsed and put in an inbox; RunPass later
 * handles them, and what the handlers produce gathers in an outbox that is sent at the end of the
 * pass. The client list, inbox and outbox share one lock, which is released before messages are
 * handled or frames sent. Outgoing frames go to the client that announced itself last.
 */
#include "trackhub/webinterface/webquarn.h"

#include "generated_proto/vrshared_audiosettings.pb.h"
#include "generated_proto/vrshared_vrmessages.pb.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr const char* k_pchMailbox = "web_quarn_mailbox";
// Gamepad messages from a client are sent to this mailbox name; those for the client arrive at the
// mailbox above.
constexpr const char* k_pchGamepadGroup = "vrgamepadui_messages";
// Serves both as the type that the mailbox handler is registered for and as the "type" of the
// messages sent to the group.
constexpr const char* k_pchGamepadType = "vrgamepadui_message";

template <class Message>
std::optional<Message> ParseBody(std::span<const uint8_t> body) {
    Message message;
    if (!message.ParseFromArray(body.data(), static_cast<int>(body.size())))
        return std::nullopt;
    return message;
}

} // namespace

// A frame is one byte with the header's length, then the header, then the body up to the end. A
// header of 5 bytes and a body of 10 make a frame of 16 bytes that starts with 5.
std::vector<uint8_t> MakeQuarnFrame(const CLumetra_Header& header,
                                    const google::protobuf::MessageLite& body) {
    const std::string sHeader = header.SerializeAsString();
    const std::string sBody = body.SerializeAsString();
    std::vector<uint8_t> frame;
    frame.reserve(1 + sHeader.size() + sBody.size());
    frame.push_back(static_cast<uint8_t>(sHeader.size()));
    frame.insert(frame.end(), sHeader.begin(), sHeader.end());
    frame.insert(frame.end(), sBody.begin(), sBody.end());
    return frame;
}

// The returned body is a view into the given frame and is valid only as long as that is.
std::optional<std::pair<CLumetra_Header, std::span<const uint8_t>>>
ParseQuarnFrame(std::span<const uint8_t> frame) {
    // The length byte counts itself out: with a first byte of 5 the frame needs at least 6 bytes,
    // and exactly 6 means an empty body.
    if (frame.empty() || frame.size() < 1u + frame[0])
        return std::nullopt;
    CLumetra_Header header;
    if (!header.ParseFromArray(frame.data() + 1, frame[0]))
        return std::nullopt;
    return std::pair{std::move(header), frame.subspan(1u + frame[0])};
}

bool CWebQuarn::Init() {
    if (m_mailbox.Register(k_pchMailbox) != VRMailboxError_None)
        return false;
    m_mailbox.RegisterHandler(k_pchGamepadType,
                              std::bind_front(&CWebQuarn::OnGamepadFromMailbox, this));
    return true;
}

void CWebQuarn::Shutdown() {
    m_audio.Unsubscribe();
    m_mailbox.Unregister();
    const std::scoped_lock lock(m_mutex);
    m_clients.clear();
    m_inbox.clear();
    m_outbox.clear();
}

// A client that announces itself again moves to the back and so becomes the one that is sent to:
// with A and B listed, a second call for A leaves B, A.
void CWebQuarn::OnAnnounced(const WebSocketPtr& pSocket) {
    const std::scoped_lock lock(m_mutex);
    std::erase(m_clients, pSocket);
    m_clients.push_back(pSocket);
}

bool CWebQuarn::IsStoreClient(uint64_t ulConnectionId) const {
    const std::scoped_lock lock(m_mutex);
    return std::ranges::any_of(
        m_clients, [=](const WebSocketPtr& pSocket) { return pSocket->GetId() == ulConnectionId; });
}

void CWebQuarn::OnClosed(uint64_t ulConnectionId) {
    const std::scoped_lock lock(m_mutex);
    const size_t unRemoved = std::erase_if(
        m_clients, [=](const WebSocketPtr& pSocket) { return pSocket->GetId() == ulConnectionId; });
    // Frames still queued for the last client are dropped with it, so a client that comes later
    // does not get them. The close of a socket that never announced itself drops nothing.
    if (unRemoved && m_clients.empty())
        m_outbox.clear();
}

void CWebQuarn::OnFrame(std::span<const uint8_t> frame) {
    const auto parsed = ParseQuarnFrame(frame);
    // An answer to a request of the server's: the server makes none, so none waits for it.
    if (!parsed || !parsed->first.has_msg_type() || parsed->first.has_request_id())
        return;
    const std::span<const uint8_t> body = parsed->second;
    const std::scoped_lock lock(m_mutex);
    // The body is copied, because the parsed one only views the caller's frame and the message is
    // handled in a later pass.
    m_inbox.push_back({parsed->first.msg_type(), {body.begin(), body.end()}});
}

// The order lets one pass do the whole round: frames queued by mailbox handlers, by client
// messages and by an audio change all leave in the SendQueued at its end.
void CWebQuarn::RunPass() {
    m_mailbox.PumpMessages();
    std::deque<Inbound_t> inbox;
    {
        // The inbox is swapped out because the handlers reach Queue, which takes this same lock.
        // Messages that arrive meanwhile wait for the next pass.
        const std::scoped_lock lock(m_mutex);
        inbox.swap(m_inbox);
    }
    for (const Inbound_t& message : inbox)
        Handle(message);
    if (m_audio.TakeChange())
        QueueAudioNotification();
    SendQueued();
}

void CWebQuarn::Handle(const Inbound_t& message) {
    switch (message.nType) {
    case k_ELumetraMsg_VRGamepadUI_Message:
        return OnGamepadFromClient(message.body);
    case k_ELumetraMsg_AudioSettings_RegisterForSettings_Request:
        return OnRegisterForSettings();
    case k_ELumetraMsg_AudioSettings_ChangeSettings_Request:
        return OnChangeSettings(message.body);
    case k_ELumetraMsg_Settings_SetValue_Request:
        return OnSetValue(message.body);
    default:
        return; // The server's own messages, and those that it has no use for.
    }
}

void CWebQuarn::OnGamepadFromClient(std::span<const uint8_t> body) {
    const auto gamepad = ParseBody<CLumetra_VRGamepadUI_Message>(body);
    if (!gamepad)
        return;
    if (!gamepad->has_header() || !gamepad->has_payload()) {
        LogWithLevel(LogLevel_Error, "Failed to parse malformed CLumetra_VRGamepadUI_Message\n");
        return;
    }
    // Header and payload are raw bytes, which a JSON string cannot carry as they are, so both
    // travel as Base64. OnGamepadFromMailbox undoes this for the other direction.
    Json::Value message;
    message["type"] = k_pchGamepadType;
    message["header"] = Base64Encode(gamepad->header().data(), gamepad->header().size());
    message["payload"] = Base64Encode(gamepad->payload().data(), gamepad->payload().size());
    m_mailbox.SendJsonMessage(k_pchGamepadGroup, message);
}

void CWebQuarn::OnGamepadFromMailbox(const Json::Value& message) {
    const Json::Value& header = JsonMember(message, "header");
    const Json::Value& payload = JsonMember(message, "payload");
    if (!header.isString() || !payload.isString()) {
        LogWithLevel(LogLevel_Error, "Failed to parse malformed mailbox vrgamepadui_message\n");
        return;
    }
    CLumetra_VRGamepadUI_Message gamepad;
    gamepad.set_header(Base64Decode(header.asString()));
    gamepad.set_payload(Base64Decode(payload.asString()));
    Queue(k_ELumetraMsg_VRGamepadUI_Message, gamepad);
}

void CWebQuarn::OnRegisterForSettings() {
    m_audio.Subscribe();
    // The current settings go out at once, so the client need not wait for the first change to
    // learn them.
    QueueAudioNotification();
}

void CWebQuarn::OnChangeSettings(std::span<const uint8_t> body) {
    // Nothing is queued as a reply here; clients hear of new settings through the notification
    // that RunPass queues when the audio side reports a change.
    if (const auto request = ParseBody<CLumetra_AudioSettings_ChangeSettings_Request>(body))
        m_audio.ApplyChange(*request);
}

// Sends the settings as a whole, not just what changed, so the same message serves a new
// registration and a later change.
void CWebQuarn::QueueAudioNotification() {
    CLumetra_AudioSettings_SettingsChanged_Notification notification;
    m_audio.GetSettings(*notification.mutable_settings());
    Queue(k_ELumetraMsg_AudioSettings_SettingsChanged_Notification, notification);
}

// The value's type in the request picks the setter. Each request that parses gets one response,
// with an error text if it failed; one that does not parse gets none.
void CWebQuarn::OnSetValue(std::span<const uint8_t> body) {
    const auto request = ParseBody<CLumetra_Settings_SetValue_Request>(body);
    if (!request)
        return;
    // Both point into the request, which therefore has to outlive the calls below.
    const char* pchSection = request->section().c_str();
    const char* pchKey = request->key().c_str();
    EVRSettingsError eError = VRSettingsError_None;
    CLumetra_Settings_SetValue_Response response;
    switch (request->value_case()) {
    case CLumetra_Settings_SetValue_Request::kBoolValue:
        m_settings.SetBool(pchSection, pchKey, request->bool_value(), &eError);
        break;
    case CLumetra_Settings_SetValue_Request::kInt32Value:
        m_settings.SetInt32(pchSection, pchKey, request->int32_value(), &eError);
        break;
    case CLumetra_Settings_SetValue_Request::kFloatValue:
        m_settings.SetFloat(pchSection, pchKey, request->float_value(), &eError);
        break;
    case CLumetra_Settings_SetValue_Request::kStringValue:
        m_settings.SetString(pchSection, pchKey, request->string_value().c_str(), &eError);
        break;
    // Without a value there is no type to choose a setter by, so the settings stay untouched and
    // the client is told of the failure.
    case CLumetra_Settings_SetValue_Request::VALUE_NOT_SET:
        LogWithLevel(LogLevel_Error, "[Quarn] Invalid setting type specified for %s.%s\n",
                     pchSection, pchKey);
        response.set_success(false);
        response.set_error_text("Invalid value type");
        return Queue(k_ELumetraMsg_Settings_SetValue_Response, response);
    }
    response.set_success(eError == VRSettingsError_None);
    if (eError != VRSettingsError_None)
        response.set_error_text(m_settings.GetSettingsErrorName(eError));
    Queue(k_ELumetraMsg_Settings_SetValue_Response, response);
}

// Only appends to the outbox; the frame leaves with the next SendQueued. The frame is built before
// the lock is taken, to hold it briefly.
void CWebQuarn::Queue(int32_t nType, const google::protobuf::MessageLite& body) {
    CLumetra_Header header;
    header.set_msg_type(static_cast<ELumetraMsgType>(nType));
    std::vector<uint8_t> frame = MakeQuarnFrame(header, body);
    const std::scoped_lock lock(m_mutex);
    m_outbox.push_back(std::move(frame));
}

void CWebQuarn::SendQueued() {
    WebSocketPtr pNewest;
    std::deque<std::vector<uint8_t>> outbox;
    {
        const std::scoped_lock lock(m_mutex);
        // Without a client the outbox is left as it is, and its frames wait for a pass that finds
        // one.
        if (m_clients.empty())
            return;
        pNewest = m_clients.back();
        outbox.swap(m_outbox);
    }
    // Sent outside the lock, so that a slow send does not block threads that announce, close or
    // deliver frames.
    for (const std::vector<uint8_t>& frame : outbox)
        pNewest->SendBinary(frame);
}
