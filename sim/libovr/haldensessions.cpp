#include "libovr/haldensessions.h"

#include "libovr/haldencompositor.h"
#include "libovr/haldendisplay.h"

void HaldenShutdown() {
    for (const OvrSession_t session : CHaldenRuntime::Get().Shutdown())
        CHaldenCompositor::Get().EndSession(session);
    CHaldenDisplay::Get().Disconnect();
}

OvrResult_t HaldenCreateSession(OvrSession_t* pSession, uint64_t* pulAdapterLuid) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    const OvrResult_t nResult = runtime.Create(pSession, pulAdapterLuid);
    if (nResult == OvrSuccess)
        CHaldenDisplay::Get().Connect(runtime.GetHmdDesc(*pSession));
    return nResult;
}

void HaldenDestroySession(OvrSession_t session) {
    if (!CHaldenRuntime::Get().IsLive(session))
        return;
    CHaldenCompositor::Get().EndSession(session);
    CHaldenRuntime::Get().Destroy(session);
}
