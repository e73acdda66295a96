#pragma once

#include "support/childprocess.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

/// The lines that a child printed so far, kept as they come, and read in order: each match
/// begins where the last one ended.
class CChildLines {
public:
    explicit CChildLines(CChildProcess& process) : m_process(process) {}

    /// Waits for a line that holds the text and was not matched before.
    [[nodiscard]] bool WaitFor(std::string_view svText, os::CDeadline deadline = k_patience);

    /// Waits for a line that holds the text, as WaitFor, and counts the lines before it since the
    /// last match that hold the other text.
    [[nodiscard]] std::optional<size_t> CountUntil(std::string_view svCounted,
                                                   std::string_view svText);

    /// Whether a line with the text came after the last match, without waiting.
    bool HasSinceMatch(std::string_view svText);

    /// Everything so far, for the report of a failure.
    std::string Dump();

private:
    CChildProcess& m_process;
    std::vector<std::string> m_lines;
    size_t m_unMatched = 0;
};

} // namespace support
