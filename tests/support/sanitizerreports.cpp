#include "support/sanitizerreports.h"

#include "os/slowdown.h"
#include "support/privatefolders.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace support {
namespace fs = std::filesystem;
namespace {

#if defined(LUMETRA_THREAD_SANITIZER)
constexpr std::array<const char*, 1> k_optionVariables = {"TSAN_OPTIONS"};
#elif defined(LUMETRA_ADDRESS_SANITIZER)
// The undefined-behaviour sanitizer built in beside it reads its own variable.
constexpr std::array<const char*, 2> k_optionVariables = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};
#else
constexpr std::array<const char*, 0> k_optionVariables = {};
#endif

/// The sanitizers add the program's name and the process id: "report.trackhub.4242".
constexpr std::string_view k_sReportPrefix = "report.";
constexpr size_t k_unShownLines = 16;

std::string MakeFolder() {
    std::string sFolder = "/dev/shm/lumetra-reports-XXXXXX";
    if (!mkdtemp(sFolder.data()))
        throw std::system_error(errno, std::generic_category(), sFolder);
    return sFolder;
}

std::string FirstLines(const std::string& sText, size_t unCount) {
    std::istringstream lines(sText);
    std::string sShown, sLine;
    for (size_t unLine = 0; unLine < unCount && std::getline(lines, sLine); ++unLine)
        sShown += sLine + '\n';
    return sShown;
}

/// The leak checker's note that it could not stop a thread that was ending as the process ended,
/// which it then leaves out. A report of nothing else has found nothing.
bool HoldsOnlyNotes(const std::string& sReport) {
    std::istringstream lines(sReport);
    for (std::string sLine; std::getline(lines, sLine);) {
        if (!sLine.empty() &&
            sLine.find("Unable to get registers from thread") == std::string::npos)
            return false;
    }
    return true;
}

/// "trackhub, process 4242" from "report.trackhub.4242".
std::string NameTheProcess(const std::string& sFileName) {
    std::string sName = sFileName.substr(std::min(sFileName.size(), k_sReportPrefix.size()));
    const size_t unDot = sName.rfind('.');
    if (unDot == std::string::npos)
        return sName;
    return sName.substr(0, unDot) + ", process " + sName.substr(unDot + 1);
}

} // namespace

CSanitizerReports::CSanitizerReports() {
    if (k_optionVariables.empty())
        return;
    m_sFolder = MakeFolder();
    // Later options take the place of earlier ones, so a log that the build configured yields.
    const std::string sOptions = ":log_path=" + m_sFolder + "/report:log_exe_name=1";
    for (const char* pchName : k_optionVariables) {
        const char* pchOld = getenv(pchName);
        m_savedVariables.emplace(pchName,
                                 pchOld ? std::optional<std::string>(pchOld) : std::nullopt);
        setenv(pchName, (std::string(pchOld ? pchOld : "") + sOptions).c_str(), 1);
    }
}

CSanitizerReports::~CSanitizerReports() {
    for (const auto& [sName, sValue] : m_savedVariables)
        sValue ? setenv(sName.c_str(), sValue->c_str(), 1) : unsetenv(sName.c_str());
    if (m_sFolder.empty())
        return;
    std::error_code ignored;
    fs::remove_all(m_sFolder, ignored);
}

void CSanitizerReports::FailForEachReport() {
    if (m_sFolder.empty())
        return;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_sFolder, ignored)) {
        const std::string sFileName = entry.path().filename();
        const std::string sReport = ReadFile(entry.path());
        if (!HoldsOnlyNotes(sReport)) {
            ADD_FAILURE() << "The sanitizer wrote a report in " << NameTheProcess(sFileName)
                          << ", which begins:\n"
                          << FirstLines(sReport, k_unShownLines);
        }
        fs::remove(entry.path(), ignored);
    }
}

void CSanitizerReportListener::OnTestEnd(const testing::TestInfo&) {
    // The fixture has ended what the test started, so each report is whole.
    m_reports->FailForEachReport();
    m_reports.reset();
}

void CSanitizerReportListener::InstallIfSanitized() {
    if (k_optionVariables.empty())
        return;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* pPrinter = listeners.Release(listeners.default_result_printer());
    listeners.Append(new CSanitizerReportListener);
    if (pPrinter)
        listeners.Append(pPrinter);
}

} // namespace support
