/*
 * Gathers what gpu devices log while a CGpuLog lives: OnLog sorts errors and warnings into two
 * lists shared by the process, and the Take methods hand a list over and leave it empty. A mutex
 * guards both lists.
 */
#include "support/gpu/gpulog.h"

#include "gpu/log.h"
#include "os/environment.h"

#include <gtest/gtest.h>

#include <mutex>

namespace support {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_errors;
std::vector<std::string> g_warnings;

void OnLog(gpu::ELogLevel eLevel, const char* pchMessage) {
    // A validation message fails the test here and is not kept in either list.
    EXPECT_NE(eLevel, gpu::ELogLevel::Validation) << pchMessage;
    if (eLevel == gpu::ELogLevel::Error || eLevel == gpu::ELogLevel::Warning) {
        const std::scoped_lock lock(g_mutex);
        (eLevel == gpu::ELogLevel::Error ? g_errors : g_warnings).push_back(pchMessage);
    }
}

} // namespace

CGpuLog::CGpuLog() {
    EXPECT_TRUE(os::SetVariable("LUMETRA_VKVALIDATION", "1"));
    // The lists outlive each object, so leftovers are dropped first.
    TakeErrors();
    TakeWarnings();
    gpu::AddLogCallback(OnLog);
}

CGpuLog::~CGpuLog() {
    gpu::RemoveLogCallback(OnLog);
    EXPECT_TRUE(os::SetVariable("LUMETRA_VKVALIDATION", "0"));
}

std::vector<std::string> CGpuLog::TakeErrors() {
    const std::scoped_lock lock(g_mutex);
    return std::exchange(g_errors, {});
}

std::vector<std::string> CGpuLog::TakeWarnings() {
    const std::scoped_lock lock(g_mutex);
    return std::exchange(g_warnings, {});
}

} // namespace support
