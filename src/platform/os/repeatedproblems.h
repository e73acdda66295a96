#pragma once

#include "os/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace os {

/// Lets a log name each problem of each object once, however often it comes: the first report is
/// written at once and the others are counted. When the problem passes, its count is written, if it
/// came more than once. It passes when the owner says so, when it comes again after a quiet
/// while, which makes it new again, and with this object. For any thread.
///
///     problems.Report(hShared, "Shared handle 0x%x is not held by any process", hShared);
///
/// The format names the problem: the same format and object are the same problem.
class CRepeatedProblems {
public:
    /// Receives each line, without a line end.
    using Write_t = std::function<void(std::string_view svLine)>;

    /// A problem that comes again after the quiet while is new again.
    explicit CRepeatedProblems(Write_t write, Duration quietWhile = std::chrono::seconds(10))
        : m_write(std::move(write)), m_nQuietTicks(quietWhile.count()) {}

    CRepeatedProblems(const CRepeatedProblems&) = delete;
    CRepeatedProblems& operator=(const CRepeatedProblems&) = delete;

    /// Passes every problem.
    ~CRepeatedProblems();

    [[gnu::format(printf, 3, 4)]] void Report(uint64_t ulObject, const char* pchFormat, ...);

    /// Each problem of the object has passed.
    void Pass(uint64_t ulObject);
    void PassAll();

private:
    struct Problem_t {
        std::string sLine; ///< As it was first written.
        uint64_t ulCount;
        int64_t nFirstTicks;
        int64_t nLastTicks;
    };
    using Key_t = std::pair<uint64_t, std::string_view>;

    /// The line that tells a passed problem's count, if it came again.
    static std::optional<std::string> DescribeCount(const Problem_t& problem);
    void Write(const std::optional<std::string>& sLine) const;

    const Write_t m_write;
    const int64_t m_nQuietTicks;
    std::mutex m_mutex;
    std::map<Key_t, Problem_t> m_problems; ///< Open ones. The formats are literals.
};

} // namespace os
