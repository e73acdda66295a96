#include "appcore/core/hmdsystem.h"
#include "appcore/openxr/core/negotiation.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcore/strings.h"

/// Answers any registered version name, without the checks of the root's own lookup. On success
/// *pnError keeps its value.
extern "C" [[gnu::visibility("default")]] void* AppCoreCoreFactory(const char* pchVersion,
                                                                   int* pnError) {
    GetHmdSystem();
    void* pInterface = CreateRegisteredInterface(EmptyIfNull(pchVersion));
    if (!pInterface && pnError)
        *pnError = vr::VRInitError_Init_InterfaceNotFound;
    return pInterface;
}

extern "C" [[gnu::visibility("default"), gnu::alias("AppCoreCoreFactory")]] void*
HmdSystemFactory(const char* pchVersion, int* pnError);

extern "C" [[gnu::visibility("default")]] XrResult
xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* pLoader,
                                  XrNegotiateRuntimeRequest* pRequest) {
    return NegotiateWithLoader(pLoader, pRequest);
}
