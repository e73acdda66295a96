/*
 * Serves the test mailbox for virtual gamepads. The constructor ties each request type to a member
 * function through one table, and a pumped request goes to Handle, which runs the command and
 * sends its result back. The commands share m_pads, which owns the attached pads under the ids
 * that Attach replied with; the others find their pad by that id.
 */
#include "sdlpads/padcommands.h"

#include "vrcore/json.h"

#include <limits>

namespace {

Json::Value Failure(const std::string& sError) {
    Json::Value reply;
    reply["error"] = sError;
    return reply;
}

} // namespace

CPadCommands::CPadCommands(vr::IVRDriverLog& log) : m_log(log) {
    static constexpr std::pair<const char*, Command_t> k_commands[] = {
        {"attach", &CPadCommands::Attach},       {"detach", &CPadCommands::Detach},
        {"button", &CPadCommands::MoveButton},   {"axis", &CPadCommands::MoveAxis},
        {"rumbles", &CPadCommands::ListRumbles},
    };
    for (const auto& [pchType, command] : k_commands) {
        m_mailbox.RegisterHandler(pchType, [this, command = command](const Json::Value& request) {
            Handle(command, request);
        });
    }
    if (m_mailbox.Register(k_pchMailbox) != vr::VRMailboxError_None)
        m_log.Log("The virtual pads have no mailbox\n");
}

CPadCommands::~CPadCommands() = default;

void CPadCommands::Handle(Command_t command, const Json::Value& request) {
    Json::Value reply = (this->*command)(request);
    // Set after the command has run, so that failures carry the type too.
    reply["type"] = JsonGetString(request, "type");
    m_mailbox.SendReply(request, std::move(reply));
}

Json::Value CPadCommands::Attach(const Json::Value& request) {
    const CVirtualPad::Identity_t identity{
        .sName = JsonGetString(request, "name", "Virtual pad"),
        .usVendorId = uint16_t(JsonGetUint32(request, "vendor")),
        .usProductId = uint16_t(JsonGetUint32(request, "product")),
        .bRumble = JsonGetBool(request, "rumble", true),
    };
    std::string sError;
    auto pPad = CVirtualPad::Attach(m_nNextPadId, identity, m_log, sError);
    if (!pPad)
        return Failure(sError);
    Json::Value reply;
    reply["pad"] = m_nNextPadId;
    reply["guid"] = pPad->GetGuidText();
    // The id moves on only when a pad was attached, and a detached pad's id is not given out
    // again: after pad 1 is detached the next is 2.
    m_pads[m_nNextPadId++] = std::move(pPad);
    return reply;
}

Json::Value CPadCommands::Detach(const Json::Value& request) {
    // Erasing the entry destroys the pad; a count of 0 means that the id was unknown.
    return m_pads.erase(JsonGetInt32(request, "pad")) ? Json::Value(Json::objectValue)
                                                      : Failure("no such pad");
}

Json::Value CPadCommands::MoveButton(const Json::Value& request) {
    CVirtualPad* const pPad = FindPad(request);
    if (!pPad)
        return Failure("no such pad");
    // A request that names no button passes -1, so that it is not taken for button 0.
    return pPad->SetButton(JsonGetInt32(request, "button", -1), JsonGetBool(request, "down"))
               ? Json::Value(Json::objectValue)
               : Failure("no such button");
}

Json::Value CPadCommands::MoveAxis(const Json::Value& request) {
    CVirtualPad* const pPad = FindPad(request);
    if (!pPad)
        return Failure("no such pad");
    const int32_t nValue = JsonGetInt32(request, "value");
    // Checked before the cast to 16 bits, which would turn 40000 into -25536.
    if (nValue < std::numeric_limits<int16_t>::min() ||
        nValue > std::numeric_limits<int16_t>::max())
        return Failure("value out of range");
    return pPad->SetAxis(JsonGetInt32(request, "axis", -1), int16_t(nValue))
               ? Json::Value(Json::objectValue)
               : Failure("no such axis");
}

Json::Value CPadCommands::ListRumbles(const Json::Value& request) {
    CVirtualPad* const pPad = FindPad(request);
    if (!pPad)
        return Failure("no such pad");
    Json::Value reply;
    // Set up front, so that a pad without rumbles answers with an empty array.
    reply["rumbles"] = Json::Value(Json::arrayValue);
    for (const CVirtualPad::Rumble_t& rumble : pPad->GetRumbles()) {
        Json::Value entry;
        entry["low"] = rumble.usLow;
        entry["high"] = rumble.usHigh;
        entry["us"] = Json::Int64(rumble.nMicroseconds);
        reply["rumbles"].append(entry);
    }
    return reply;
}

// The map keeps ownership, so the pointer holds only until the pad is detached.
CVirtualPad* CPadCommands::FindPad(const Json::Value& request) const {
    const auto it = m_pads.find(JsonGetInt32(request, "pad"));
    return it == m_pads.end() ? nullptr : it->second.get();
}
