/*
 * Reads what another process costs, in processor time and resident memory, from its processor
 * clock and its entries under /proc, and finds a process by its program's name. The processor
 * times are totals so far, so the cost of a stretch of work is the difference of two readings.
 * Looking up a program or a named thread waits for it to appear; the other readings are taken at
 * once and throw when the process cannot be read.
 */
#include "support/processes.h"

#include "os/process.h"
#include "support/waitfor.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace bench {

double GetProcessorSeconds(uint32_t unProcessId) {
    clockid_t clock;
    timespec time;
    // The process may end between the two calls, so having its clock's id is not enough and the
    // reading is checked too.
    if (clock_getcpuclockid(static_cast<pid_t>(unProcessId), &clock) != 0 ||
        clock_gettime(clock, &time) != 0) {
        throw std::runtime_error("Process " + std::to_string(unProcessId) + " has gone");
    }
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double GetProcessorSecondsOutsideGpu(uint32_t unProcessId) {
    // The rasteriser of the software GPU runs in threads of the caller's process.
    constexpr std::string_view k_svGpuThreadPrefix = "llvmpipe";
    const std::filesystem::path tasks = "/proc/" + std::to_string(unProcessId) + "/task";
    // With an error code, opening the directory of a process that has gone does not throw: the
    // loop has nothing to visit, and the check after it reports the process.
    std::error_code error;
    double flSeconds = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string sName;
        uint64_t ulRunNanoseconds = 0;
        // A thread that ends meanwhile has nothing to read, and counts for nothing.
        if (std::ifstream(task.path() / "comm") >> sName &&
            !sName.starts_with(k_svGpuThreadPrefix) &&
            std::ifstream(task.path() / "schedstat") >> ulRunNanoseconds) {
            flSeconds += static_cast<double>(ulRunNanoseconds) / 1e9;
        }
    }
    if (error)
        throw std::runtime_error("Process " + std::to_string(unProcessId) + " has gone");
    return flSeconds;
}

double GetThreadProcessorSeconds(uint32_t unProcessId, std::string_view svThreadName) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(unProcessId) + "/task";
    // An empty result covers a missing process as well as a missing thread, so both are waited
    // for. The name must equal the first word of comm, which Linux cuts to 15 characters; of
    // several threads with that name, the first one listed counts.
    const auto Find = [&]() -> std::optional<double> {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::string sName;
            uint64_t ulRunNanoseconds = 0;
            if (std::ifstream(task.path() / "comm") >> sName && sName == svThreadName &&
                std::ifstream(task.path() / "schedstat") >> ulRunNanoseconds) {
                return static_cast<double>(ulRunNanoseconds) / 1e9;
            }
        }
        return std::nullopt;
    };
    std::optional<double> seconds;
    if (!support::WaitFor([&] { return (seconds = Find()).has_value(); }))
        throw std::runtime_error("No thread " + std::string(svThreadName));
    return *seconds;
}

double GetResidentBytes(uint32_t unProcessId) {
    // statm counts pages: the whole size first, then the resident ones.
    std::ifstream statm("/proc/" + std::to_string(unProcessId) + "/statm");
    uint64_t ulSizePages = 0, ulResidentPages = 0;
    if (!(statm >> ulSizePages >> ulResidentPages))
        throw std::runtime_error("Process " + std::to_string(unProcessId) + " has gone");
    // With pages of 4096 bytes, 2560 resident pages give 10485760 bytes.
    return static_cast<double>(ulResidentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double GetResidentBytesOfFile(uint32_t unProcessId, std::string_view svFileName) {
    // smaps gives each mapping's line, then its sizes; the mapping's file ends the line.
    std::ifstream smaps("/proc/" + std::to_string(unProcessId) + "/smaps");
    if (!smaps)
        throw std::runtime_error("Process " + std::to_string(unProcessId) + " has gone");
    double flBytes = 0;
    bool bInFile = false;
    for (std::string sLine; std::getline(smaps, sLine);) {
        // A hexadecimal first digit alone does not mark a mapping's line, since a field such as
        // "AnonHugePages:" starts with one too. A mapping's line has a space before its first
        // colon; a field's name runs straight up to its colon.
        if (!sLine.empty() && std::isxdigit(static_cast<unsigned char>(sLine[0])) &&
            sLine.find(' ') < sLine.find(':')) {
            // A mapping without a path has no slash, which clears the flag, so its sizes are not
            // added to the file before it.
            const size_t unSlash = sLine.rfind('/');
            bInFile = unSlash != std::string::npos &&
                      std::string_view(sLine).substr(unSlash + 1).starts_with(svFileName);
        } else if (bInFile && sLine.starts_with("Rss:")) {
            // The field is in units of 1024 bytes, and stod skips the blanks and stops at the
            // unit: "Rss: 12 kB" adds 12288.
            flBytes += 1024.0 * std::stod(sLine.substr(4));
        }
    }
    return flBytes;
}

uint32_t FindProgram(std::string_view sFileName) {
    std::vector<uint32_t> ids;
    if (!support::WaitFor([&] { return (ids = os::FindProcessesByName(sFileName, true)).size(); }))
        throw std::runtime_error(std::string(sFileName) + " does not run");
    // With several matches nothing tells which one the caller means, so none is picked.
    if (ids.size() > 1)
        throw std::runtime_error(std::string(sFileName) + " runs more than once");
    return ids.front();
}

} // namespace bench
