/*
 * Looks for a RenderDoc library already loaded in the process, gets its table of functions and
 * keeps the pointer for later captures.
 */
#include "scenemixer/context/renderdoc.h"

#include "os/library.h"
#include "outside/renderdoc.h"

#include <atomic>

namespace {

constexpr uint32_t k_unNvidiaVendorId = 0x10DE;

constinit std::atomic<renderdoc::Api_t*> g_pApi = nullptr;

} // namespace

bool ConnectRenderDoc() {
    const auto library = os::CLibrary::FindLoaded(renderdoc::k_pchLibraryName);
    renderdoc::GetApi_t* pfnGetApi = nullptr;
    renderdoc::Api_t* pApi = nullptr;
    if (!library || !library->Bind("RENDERDOC_GetAPI", pfnGetApi) ||
        pfnGetApi(renderdoc::k_nApiVersion, &pApi) != 1 || !pApi)
        return false;

    pApi->pfnSetUnsignedOption(renderdoc::k_nOptionAllowUnsupportedVendorExtensions,
                               k_unNvidiaVendorId);
    // Stored last, so a trigger from another thread finds either null or a table whose option is
    // set.
    g_pApi = pApi;
    return true;
}

void TriggerRenderDocCapture() {
    if (const renderdoc::Api_t* pApi = g_pApi)
        pApi->pfnTriggerCapture();
}
