/*
 * Registers handlers with the mailbox and remembers their names, so that a query can be answered
 * with the list. The first registration also installs the query's handler, so a mailbox without
 * debug commands has none.
 */
#include "scenemixer/context/debugcommandlist.h"

#include "vrcore/json.h"

#include <algorithm>

void CDebugCommandList::RegisterDebugCommand(const std::string& sName,
                                             CVRMailbox::Handler handler) {
    if (m_names.empty()) {
        m_mailbox.RegisterHandler("get_debug_commands",
                                  std::bind_front(&CDebugCommandList::OnGetDebugCommands, this));
    }
    m_mailbox.RegisterHandler(sName, std::move(handler));
    m_names.push_back(sName);
}

void CDebugCommandList::Reorder(std::span<const std::string_view> order) {
    const auto rank = [&](const std::string& sName) {
        // A name missing from the order ranks last, and the stable sort keeps such names as they
        // were: a, b, c with the order {c} becomes c, a, b.
        return std::ranges::find(order, sName) - order.begin();
    };
    std::ranges::stable_sort(m_names, {}, rank);
}

void CDebugCommandList::OnGetDebugCommands(const Json::Value& request) const {
    if (!JsonMember(request, "returnAddress").isString())
        return;
    Json::Value reply;
    reply["type"] = "get_debug_commands_response";
    for (const std::string& sName : m_names) {
        Json::Value& command = reply["commands"].append(Json::objectValue);
        command["mailbox"] = m_pchMailboxName;
        command["command"] = sName;
    }
    m_mailbox.SendReply(request, std::move(reply));
}
