#pragma once

#include "vrcore/logflood.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

/// A CLogFlood for each kind of line, told apart by a text such as a pipe's name or a request's
/// path and reason: the first line of a kind is written at once, whatever the others do. Only so
/// many kinds are told apart, so that a flood of ever new ones shares one. For any thread.
///
///     static CLogFloods s_refusals;
///     s_refusals.ForKind(sPipeName).Log(LogLevel_Info, "Refusing the peer on pipe %s", ...);
class CLogFloods {
public:
    static constexpr size_t k_unMostKinds = 16;

    /// Lives as long as this object.
    CLogFlood& ForKind(std::string_view svKind);

private:
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<CLogFlood>, std::less<>> m_kinds;
    CLogFlood m_otherKinds;
};
