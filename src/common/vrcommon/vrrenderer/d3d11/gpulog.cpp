#include "vrcommon/vrrenderer/d3d11/gpulog.h"

#include "gpu/log.h"
#include "vrcore/log.h"

namespace {

void Forward(gpu::ELogLevel eLevel, const char* pchMessage) {
    // The validation layer's findings are marked apart, so that a run under it can count them.
    LogWithLevel(eLevel == gpu::ELogLevel::Info      ? LogLevel_Info
                 : eLevel == gpu::ELogLevel::Warning ? LogLevel_Warning
                                                     : LogLevel_Error,
                 "%s %s\n", eLevel == gpu::ELogLevel::Validation ? "[gpu validation]" : "[gpu]",
                 pchMessage);
}

} // namespace

CGpuLogForwarder::CGpuLogForwarder() {
    gpu::AddLogCallback(Forward);
}

CGpuLogForwarder::~CGpuLogForwarder() {
    gpu::RemoveLogCallback(Forward);
}
