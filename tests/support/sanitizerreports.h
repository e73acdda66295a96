#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace support {

/// While it lives, the sanitizers of every process that this one starts write their reports to a
/// folder of its own, one file per process, named after its program and id. It does so in a
/// sanitizer build only; in the others it changes nothing. One that is made while another lives
/// takes the reports until its end, and then the outer one takes them again.
class CSanitizerReports {
public:
    CSanitizerReports();
    CSanitizerReports(const CSanitizerReports&) = delete;
    ~CSanitizerReports();

    /// A failure of the running test for each report in the folder, which names the process and
    /// shows the report's first lines. Removes the reports.
    void FailForEachReport();

private:
    std::string m_sFolder;
    std::map<std::string, std::optional<std::string>> m_savedVariables;
};

/// Gives each test a folder of reports, and fails it for each report that a process it started
/// wrote there. Comes before the listener that prints results, so that they show the failures.
class CSanitizerReportListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_reports.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override;

    /// Installs the listener in a sanitizer build.
    static void InstallIfSanitized();

private:
    std::optional<CSanitizerReports> m_reports;
};

} // namespace support
