#include "menushell/app/gpupreference.h"

#include "menushell/app/switches.h"
#include "os/environment.h"
#include "os/filedescriptor.h"
#include "os/process.h"
#include "vrcore/log.h"
#include "vrcore/registry.h"
#include "vrcore/threadwatchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

constexpr std::string_view k_svValuePrefix = "GpuPreference=";
/// The variable through which the GPU drivers pick the GPU that a process runs on.
constexpr char k_pchGpuChoiceVariable[] = "DRI_PRIME";
/// How long one child may take to answer. The main thread's watchdog allows 15 s in all.
constexpr auto k_childTimeout = std::chrono::seconds(5);
/// How often the wait for a child checks in with the watchdog.
constexpr auto k_checkinPeriod = std::chrono::milliseconds(100);

/// Reads the child's 4 bytes until they are all there, or the child closed its end, which fails the
/// measurement; nothing when the deadline came first.
std::optional<int32_t> ReadResult(const os::CFileDescriptor& readEnd, os::CDeadline deadline) {
    std::array<char, sizeof(int32_t)> bytes{};
    size_t unRead = 0;
    while (unRead < bytes.size()) {
        if (!readEnd.WaitReadable(os::CDeadline(k_checkinPeriod))) {
            ThreadWatchdogCheckin();
            if (deadline.HasPassed())
                return std::nullopt;
            continue;
        }
        const ssize_t nRead = read(readEnd.Get(), bytes.data() + unRead, bytes.size() - unRead);
        if (nRead <= 0)
            return CGpuPreference::k_nFailedMeasurement;
        unRead += static_cast<size_t>(nRead);
    }
    int32_t nResult = 0;
    std::memcpy(&nResult, bytes.data(), sizeof(nResult));
    return nResult;
}

/// A child that has answered may still be on its way out: the dashboard goes on once it has gone,
/// so that no copy of the program is left beside it. One that outlives the deadline is killed.
void EndChild(os::CProcess& child, os::CDeadline deadline) {
    while (!child.WaitForExit(os::CDeadline(k_checkinPeriod))) {
        ThreadWatchdogCheckin();
        if (deadline.HasPassed()) {
            static_cast<void>(child.Signal(os::ESignal::Kill));
            child.WaitForExit();
            return;
        }
    }
}

} // namespace

std::optional<int32_t> CGpuPreference::ParseValue(std::string_view svValue) {
    if (!svValue.starts_with(k_svValuePrefix) || svValue.size() != k_svValuePrefix.size() + 2 ||
        svValue.back() != ';')
        return std::nullopt;
    const int32_t nPreference = svValue[k_svValuePrefix.size()] - '0';
    if (nPreference < 0 || nPreference >= k_nPreferenceCount)
        return std::nullopt;
    return nPreference;
}

std::optional<int32_t> CGpuPreference::ReadStored() const {
    if (RegistryGetKey(k_pchKey).isNull()) {
        LogInfo("Registry key does not exist, nothing to read.\n");
        return std::nullopt;
    }
    const std::optional<std::string> sValue = RegistryGetString(k_pchKey, m_sExecutablePath);
    if (!sValue)
        return std::nullopt;
    LogInfo("Successfully read value for %s.\n", m_sExecutablePath.c_str());
    return ParseValue(*sValue);
}

bool CGpuPreference::Write(int32_t nPreference) const {
    const bool bKeyExisted = !RegistryGetKey(k_pchKey).isNull();
    if (!bKeyExisted)
        LogInfo("Unable to find registry key %s, attempting to create key...\n", k_pchKey);
    const std::string sValue = std::string(k_svValuePrefix) + std::to_string(nPreference) + ";";
    if (!RegistrySetValue(k_pchKey, m_sExecutablePath, sValue)) {
        if (bKeyExisted)
            LogWithLevel(LogLevel_Warning, "Error setting GPU preference value for %s.\n",
                         m_sExecutablePath.c_str());
        else
            LogWithLevel(LogLevel_Warning, "Unable to open or create registry key.\n");
        return false;
    }
    if (!bKeyExisted)
        LogInfo("Successfully created registry key %s.\n", k_pchKey);
    LogInfo("Successfully set value for %s.\n", m_sExecutablePath.c_str());
    return true;
}

void CGpuPreference::RunOnStored() const {
    const std::optional<int32_t> nStored = ReadStored();
    if (!nStored)
        return;
    if (!os::SetVariable(k_pchGpuChoiceVariable, std::to_string(*nStored)))
        LogWithLevel(LogLevel_Warning, "Unable to run under GPU preference %d.\n", *nStored);
}

std::optional<int32_t> CGpuPreference::RunChild(int32_t nPreference) const {
    os::CResult<os::Pipe_t> pipe = os::CreatePipe();
    if (!pipe)
        return k_nFailedMeasurement;
    os::CResult<os::CProcess> child =
        os::CProcess::Spawn({.arguments = {m_sExecutablePath, std::string(k_svDuplicationGpuCheck)},
                             .environment = {{k_pchGpuChoiceVariable, std::to_string(nPreference)}},
                             .nOutput = pipe->writeEnd.Get()});
    pipe->writeEnd.Close();
    if (!child)
        return k_nFailedMeasurement;
    const os::CDeadline deadline(k_childTimeout);
    const std::optional<int32_t> nResult = ReadResult(pipe->readEnd, deadline);
    if (!nResult)
        LogWithLevel(LogLevel_Warning, "GPU check for preference %d did not answer in time\n",
                     nPreference);
    EndChild(*child, deadline);
    return nResult;
}

int32_t CGpuPreference::ChooseBest(int32_t nStored, const Results_t& results) {
    if (!results[nStored])
        return nStored;
    int32_t nBest = nStored;
    for (int32_t nPreference = 0; nPreference < k_nPreferenceCount; ++nPreference)
        if (nPreference != nStored && results[nPreference] &&
            *results[nPreference] > *results[nBest])
            nBest = nPreference;
    return nBest;
}

bool CGpuPreference::CheckAndStoreBest() const {
    const int32_t nStored = ReadStored().value_or(0);
    Results_t results{};
    for (int32_t nPreference = 0; nPreference < k_nPreferenceCount; ++nPreference) {
        Write(nPreference);
        results[nPreference] = RunChild(nPreference);
    }
    const int32_t nBest = ChooseBest(nStored, results);
    Write(nBest);
    return nBest != nStored;
}
