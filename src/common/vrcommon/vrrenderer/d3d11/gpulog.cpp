#include "vrcommon/vrrenderer/d3d11/gpulog.h"

#include "gpu/log.h"
#include "vrcore/log.h"

namespace {

void Forward(gpu::ELogLevel eLevel, const char* pchMessage) {
    LogWithLevel(eLevel == gpu::ELogLevel::Info      ? LogLevel_Info
                 : eLevel == gpu::ELogLevel::Warning ? LogLevel_Warning
                                                     : LogLevel_Error,
                 "[gpu] %s\n", pchMessage);
}

} // namespace

CGpuLogForwarder::CGpuLogForwarder() {
    gpu::AddLogCallback(Forward);
}

CGpuLogForwarder::~CGpuLogForwarder() {
    gpu::RemoveLogCallback(Forward);
}
