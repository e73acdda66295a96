#pragma once

#include <string>
#include <string_view>

/// The int32 in the root path container that moves whenever the mailbox receives something, so
/// that its owner need not ask the server while nothing has come. Give the unique name that the
/// registration returned: each member of a group has a counter of its own.
inline std::string GetMailboxGenerationPath(std::string_view svUniqueName) {
    return "/mailbox/" + std::string(svUniqueName) + "/generation";
}
