// A stand-in for another maker's API layer. Each negotiation appends a line "loaded NAME PID" to
// the file that LUMETRA_LAYER_LOG names, so a test sees whether the loader took the layer.

#include "outside/openxr.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// The next step of the chain, from the one instance that a program makes.
PFN_xrGetInstanceProcAddr g_pfnNextGetInstanceProcAddr = nullptr;

void NoteLoading(const char* pchLayerName) {
    const char* pchLog = std::getenv("LUMETRA_LAYER_LOG");
    if (!pchLog)
        return;
    if (FILE* pFile = std::fopen(pchLog, "a")) {
        std::fprintf(pFile, "loaded %s %d\n", pchLayerName, static_cast<int>(getpid()));
        std::fclose(pFile);
    }
}

XrResult GetInstanceProcAddr(XrInstance instance, const char* pchName,
                             PFN_xrVoidFunction* ppfnFunction) {
    return g_pfnNextGetInstanceProcAddr
               ? g_pfnNextGetInstanceProcAddr(instance, pchName, ppfnFunction)
               : XR_ERROR_HANDLE_INVALID;
}

XrResult CreateApiLayerInstance(const XrInstanceCreateInfo* pInfo,
                                const XrApiLayerCreateInfo* pLayerInfo, XrInstance* pInstance) {
    if (!pLayerInfo || !pLayerInfo->nextInfo)
        return XR_ERROR_INITIALIZATION_FAILED;
    const XrApiLayerNextInfo& next = *pLayerInfo->nextInfo;
    g_pfnNextGetInstanceProcAddr = next.nextGetInstanceProcAddr;
    XrApiLayerCreateInfo forNext = *pLayerInfo;
    forNext.nextInfo = next.next;
    return next.nextCreateApiLayerInstance(pInfo, &forNext, pInstance);
}

} // namespace

extern "C" __attribute__((visibility("default"))) XrResult
xrNegotiateLoaderApiLayerInterface(const XrNegotiateLoaderInfo* pLoaderInfo,
                                   const char* pchLayerName, XrNegotiateApiLayerRequest* pRequest) {
    if (!pLoaderInfo || !pRequest ||
        pLoaderInfo->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
        pRequest->structType != XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST ||
        pLoaderInfo->minInterfaceVersion > XR_CURRENT_LOADER_API_LAYER_VERSION ||
        pLoaderInfo->maxInterfaceVersion < XR_CURRENT_LOADER_API_LAYER_VERSION)
        return XR_ERROR_INITIALIZATION_FAILED;
    pRequest->layerInterfaceVersion = XR_CURRENT_LOADER_API_LAYER_VERSION;
    pRequest->layerApiVersion = XR_CURRENT_API_VERSION;
    pRequest->getInstanceProcAddr = GetInstanceProcAddr;
    pRequest->createApiLayerInstance = CreateApiLayerInstance;
    NoteLoading(pchLayerName ? pchLayerName : "");
    return XR_SUCCESS;
}
