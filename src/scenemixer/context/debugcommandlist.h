#pragma once

#include "vrcommon/mailbox/vrmailbox.h"

#include <span>
#include <string_view>

/// The messages of a mailbox that tools offer to a developer, who asks with "get_debug_commands".
class CDebugCommandList {
public:
    /// The name is the one that the mailbox is registered with.
    CDebugCommandList(CVRMailbox& mailbox, const char* pchMailboxName)
        : m_mailbox(mailbox), m_pchMailboxName(pchMailboxName) {}

    /// Once the mailbox is registered.
    void RegisterDebugCommand(const std::string& sName, CVRMailbox::Handler handler);

    const std::vector<std::string>& GetNames() const { return m_names; }
    /// Lists the commands named there first, in that order, and the others after them as they
    /// came.
    void Reorder(std::span<const std::string_view> order);

private:
    void OnGetDebugCommands(const Json::Value& request) const;

    CVRMailbox& m_mailbox;
    const char* m_pchMailboxName;
    std::vector<std::string> m_names;
};
