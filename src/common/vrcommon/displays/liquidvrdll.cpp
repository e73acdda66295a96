#include "vrcommon/displays/liquidvrdll.h"

#include "outside/outsidelibrary.h"
#include "vrcore/log.h"

namespace LiquidVR {

LiquidVRDll& LiquidVRDll::Get() {
    // Its destructor has nothing to release: the library stays loaded, and its display manager is
    // never released, since the graphics driver may have gone already at exit. Held by value, it
    // goes with the library that holds it, which is unloaded and loaded again.
    static LiquidVRDll s_dll;
    return s_dll;
}

bool LiquidVRDll::Load() {
    const std::scoped_lock lock(m_mutex);
    if (m_bLoadTried)
        return m_pFactory != nullptr;
    m_bLoadTried = true;

    std::optional<os::CLibrary> library = LoadSystemLibrary("amdlvr64.so");
    decltype(&ALVRInit) pfnInit = nullptr;
    decltype(&ALVRDisplayInit) pfnDisplayInit = nullptr;
    decltype(&ALVRGetFileVersion) pfnFileVersion = nullptr;
    if (!library || !library->Bind("ALVRInit", pfnInit) ||
        !library->Bind("ALVRDisplayInit", pfnDisplayInit) ||
        !library->Bind("ALVRGetFileVersion", pfnFileVersion))
        return false;
    library->Leak(); // Graphics drivers take unloading badly.

    m_ulFileVersion = pfnFileVersion();
    if (const ALVR_RESULT nResult = pfnInit(k_ulALVRVersion, &m_pFactory)) {
        LogInfo("Error: LiquidVR ALVRInit failed (%d)\n", nResult);
        m_pFactory = nullptr;
        return false;
    }
    // Callers take the factory whenever this answers true.
    if (!m_pFactory)
        LogInfo("LiquidVR did not return a factory function\n");
    if (const ALVR_RESULT nResult = pfnDisplayInit(k_ulALVRVersion, &m_pDisplayManager)) {
        LogInfo("Error: LiquidVR ALVRDisplayInit failed (%d)\n", nResult);
        m_pDisplayManager = nullptr;
        return m_pFactory != nullptr;
    }
    m_pDisplayManager->SetDisplayChangedCallback(
        [](void* pContext) { static_cast<LiquidVRDll*>(pContext)->m_unDisplayChanged = 1; }, this);
    return m_pFactory != nullptr;
}

IALVRDisplay* LiquidVRDll::FindDisplay(uint32_t unEdidVendorId, EALVRDisplayKind eKind) const {
    if (!m_pDisplayManager)
        return nullptr;
    const uint32_t unCount = m_pDisplayManager->GetDisplayCount(eKind);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        IALVRDisplay* pDisplay = nullptr;
        if (m_pDisplayManager->GetDisplay(eKind, unIndex, &pDisplay) != ALVR_OK || !pDisplay)
            continue;
        if (pDisplay->GetEdidVendorId() == unEdidVendorId)
            return pDisplay;
        pDisplay->Release();
    }
    return nullptr;
}

} // namespace LiquidVR
