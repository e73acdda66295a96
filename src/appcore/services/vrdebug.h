#pragma once

#include "tandril/debug.h"

class CAppCore;

/// An application's marks in the trace, and its debug requests to drivers. For any thread.
class CVRDebug final : public vr::IVRDebug {
public:
    explicit CVRDebug(CAppCore& connection) : m_connection(connection) {}

    vr::EVRDebugError EmitVrProfilerEvent(const char* pchMessage) override;
    vr::EVRDebugError BeginVrProfilerEvent(vr::ProfilerEventHandle_t* pulEvent) override;
    vr::EVRDebugError FinishVrProfilerEvent(vr::ProfilerEventHandle_t ulEvent,
                                            const char* pchMessage) override;
    /// Cuts the response to the buffer, and returns the size that all of it needs.
    uint32_t DriverDebugRequest(vr::TrackedDeviceIndex_t unDevice, const char* pchRequest,
                                char* pchBuffer, uint32_t unBufferSize) override;

private:
    CAppCore& m_connection;
};
