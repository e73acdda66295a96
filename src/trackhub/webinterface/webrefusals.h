#pragma once

#include "vrcore/logfloods.h"

#include <string>
#include <string_view>

/// The log of the requests that the web interface refuses. Each kind of refusal (the request's
/// method and path, with the reason) logs its first line at once, and while a flood of them goes
/// on, one line every 10 s with the count held back. Only so many kinds are told apart: a flood of
/// ever new paths shares one line. For any of the server's threads.
class CWebRefusals {
public:
    static constexpr size_t k_unMostKinds = CLogFloods::k_unMostKinds;

    void Log(std::string_view svMethod, std::string_view svPath, std::string_view svReason);
    /// A request refused before its method and path were read: one whose request line or
    /// headers hold a control character, or whose headers were not whole in time.
    void LogUnread(int nStatus, std::string_view svServerMessage);

private:
    void LogKind(const std::string& sKind);

    CLogFloods m_kinds;
};
