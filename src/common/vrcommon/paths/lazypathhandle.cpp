/*
 * Keeps a path's handle with the epoch it was learnt in, so raising the epoch outdates every kept
 * handle.
 */
#include "vrcommon/paths/lazypathhandle.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"

namespace {
std::atomic<uint32_t> g_unEpoch = 1;
}

vr::PathHandle_t CLazyPathHandle::Get() const {
    // Read before the lookup, so a ForgetAll during it leaves the result outdated.
    const uint32_t unEpoch = g_unEpoch;
    if (m_unEpoch == unEpoch)
        return m_ulHandle;

    const vr::PathHandle_t ulHandle = vr::CPathAccessor(vr_internal::VRPaths()).ToHandle(m_pchPath);
    if (ulHandle != vr::k_ulInvalidPathHandle) {
        // Stored before the epoch that vouches for it.
        m_ulHandle = ulHandle;
        m_unEpoch = unEpoch;
    }
    return ulHandle;
}

void CLazyPathHandle::ForgetAll() {
    ++g_unEpoch;
}
