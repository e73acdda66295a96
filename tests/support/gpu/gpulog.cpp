#include "support/gpu/gpulog.h"

#include "gpu/log.h"
#include "os/environment.h"

#include <gtest/gtest.h>

#include <mutex>

namespace support {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_errors;

void OnLog(gpu::ELogLevel eLevel, const char* pchMessage) {
    EXPECT_NE(eLevel, gpu::ELogLevel::Validation) << pchMessage;
    if (eLevel == gpu::ELogLevel::Error) {
        const std::scoped_lock lock(g_mutex);
        g_errors.push_back(pchMessage);
    }
}

} // namespace

CGpuLog::CGpuLog() {
    EXPECT_TRUE(os::SetVariable("LUMETRA_VKVALIDATION", "1"));
    TakeErrors();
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

} // namespace support
