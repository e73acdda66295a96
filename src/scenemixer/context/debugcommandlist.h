#pragma once

#include "vrcommon/mailbox/vrmailbox.h"

/// The messages of a mailbox that tools offer to a developer, who asks with "get_debug_commands".
class CDebugCommandList {
public:
    /// The name is the one that the mailbox is registered with.
    CDebugCommandList(CVRMailbox& mailbox, const char* pchMailboxName)
        : m_mailbox(mailbox), m_pchMailboxName(pchMailboxName) {}

    /// Once the mailbox is registered.
    void RegisterDebugCommand(const std::string& sName, CVRMailbox::Handler handler);

    const std::vector<std::string>& GetNames() const { return m_names; }

private:
    void OnGetDebugCommands(const Json::Value& request) const;

    CVRMailbox& m_mailbox;
    const char* m_pchMailboxName;
    std::vector<std::string> m_names;
};
