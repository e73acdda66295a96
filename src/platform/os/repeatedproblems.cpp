/*
 * Keeps a recurring problem from flooding the output: its first report is written at once, repeats
 * are only counted, and the count is written when the problem passes, falls quiet for long enough
 * or is pushed out by newer ones. Problems are told apart by object and format, not by the
 * finished text, so repeats with other arguments count under the first one's line. Lines are
 * composed under m_mutex but written after it is released, so a slow m_write does not hold up
 * other reports.
 */
#include "os/repeatedproblems.h"

#include "os/clock.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace os {
namespace {

/// So that a problem of objects that come and go for ever does not grow the map for ever: the one
/// quiet for longest passes when there are more.
constexpr size_t k_unMostOpenProblems = 256;

// Longer text is cut to 2047 characters.
std::string FormatLine(const char* pchFormat, va_list arguments) {
    char szLine[2048];
    std::vsnprintf(szLine, sizeof szLine, pchFormat, arguments);
    return szLine;
}

} // namespace

CRepeatedProblems::~CRepeatedProblems() {
    // The last counts go out here, so whatever m_write uses must still be alive.
    PassAll();
}

void CRepeatedProblems::Report(uint64_t ulObject, const char* pchFormat, ...) {
    std::optional<std::string> sEarlierCount;
    std::optional<std::string> sFirst;
    std::optional<std::string> sOldestCount;
    {
        const std::scoped_lock lock(m_mutex);
        const int64_t nNow = GetTicks();
        const auto [found, bNew] = m_problems.try_emplace({ulObject, pchFormat});
        Problem_t& problem = found->second;
        if (!bNew && nNow - problem.nLastTicks >= m_nQuietTicks) {
            sEarlierCount = DescribeCount(problem);
            problem.ulCount = 0;
        }
        // Zero means a new problem or one just restarted after quiet; repeats skip the formatting.
        if (problem.ulCount == 0) {
            va_list arguments;
            va_start(arguments, pchFormat);
            problem = {FormatLine(pchFormat, arguments), 0, nNow, nNow};
            va_end(arguments);
            sFirst = problem.sLine;
        }
        ++problem.ulCount;
        problem.nLastTicks = nNow;

        // A call adds at most one entry, so removing one brings 257 back to 256.
        if (m_problems.size() > k_unMostOpenProblems) {
            const auto oldest = std::ranges::min_element(
                m_problems, {}, [](const auto& entry) { return entry.second.nLastTicks; });
            sOldestCount = DescribeCount(oldest->second);
            m_problems.erase(oldest);
        }
    }
    // An earlier run's count precedes the line that opens the new run.
    Write(sEarlierCount);
    Write(sFirst);
    Write(sOldestCount);
}

void CRepeatedProblems::Pass(uint64_t ulObject) {
    std::vector<std::optional<std::string>> lines;
    {
        const std::scoped_lock lock(m_mutex);
        // The empty second part sorts first, so the walk starts at the object's first problem.
        const auto first = m_problems.lower_bound({ulObject, {}});
        auto end = first;
        for (; end != m_problems.end() && end->first.first == ulObject; ++end)
            lines.push_back(DescribeCount(end->second));
        m_problems.erase(first, end);
    }
    for (const std::optional<std::string>& sLine : lines)
        Write(sLine);
}

void CRepeatedProblems::PassAll() {
    std::map<Key_t, Problem_t> problems;
    {
        const std::scoped_lock lock(m_mutex);
        problems.swap(m_problems);
    }
    for (const auto& [key, problem] : problems)
        Write(DescribeCount(problem));
}

std::optional<std::string> CRepeatedProblems::DescribeCount(const Problem_t& problem) {
    // A single report was already told in full by its first line. Three reports over two seconds
    // add ": 3 times in 2.0 s".
    if (problem.ulCount < 2)
        return std::nullopt;
    char szCount[64];
    std::snprintf(szCount, sizeof szCount, ": %" PRIu64 " times in %.1f s", problem.ulCount,
                  double(problem.nLastTicks - problem.nFirstTicks) / k_nTicksPerSecond);
    return problem.sLine + szCount;
}

void CRepeatedProblems::Write(const std::optional<std::string>& sLine) const {
    if (sLine)
        m_write(*sLine);
}

} // namespace os
