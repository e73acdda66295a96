/*
 * Passes a frame to a driver that shows it itself: one texel is copied between the sync texture
 * and each layer, the work is flushed, and the driver receives the shared handle.
 */
#include "scenemixer/output/driverdirectoutput.h"

#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/output/rendercontext.h"
#include "tandril/internal/driverdirectinternal.h"
#include "vrcore/threadwatchdog.h"

bool CDriverDirectOutput::Present(const OutputFrame_t& frame) {
    const CThreadWatchdogLocation location("CGraphicsDevice::DoDriverDirectPresent");
    for (gpu::ITexture* pLayer : frame.layerTextures) {
        if (pLayer && frame.bSyncTextureLocked)
            CopyFirstTexel(m_setup.context.GetImmediate(), *frame.pSyncTexture, *pLayer);
    }
    // Flushed first, so that the copies are submitted before the driver is called.
    m_setup.context.Flush();
    m_driver.Present(frame.pSyncTexture ? frame.pSyncTexture->GetSharedHandle() : 0,
                     frame.params.unPresentFlags);
    return true;
}
