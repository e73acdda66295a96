/*
 * Passes finished frames to a virtual display through three textures that are shared under keyed
 * mutexes. Init creates them and takes the first one's mutex; each Present then releases the
 * current buffer, announces it, moves to the next and takes that one's mutex. Drawing between two
 * presents therefore goes to a buffer that the compositor has asked to own. Vsync times come from
 * the display itself.
 */
#include "scenemixer/output/virtualdisplayoutput.h"

#include "scenemixer/output/backbufferflush.h"
#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "tandril/virtualdisplay.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

CVirtualDisplayOutput::CVirtualDisplayOutput(const OutputSetup_t& setup,
                                             vr::IVRVirtualDisplay& display,
                                             const std::atomic<bool>& bInProcess)
    : CDriverOutput(setup), m_display(display), m_bInProcess(bInProcess) {
    m_traits.bOwnVsyncTiming = true;
}

vr::EVRInitError CVirtualDisplayOutput::Init() {
    // The keyed mutex flag is needed by the acquire and release calls below, which follow each
    // buffer's mutex without a null test.
    const TextureCreateInfo info{
        .eFormat = TextureFormat_R8G8B8A8,
        .flags = {.bRenderable = true, .bTypedFormat = true, .bSharedKeyedMutex = true},
        .pchDebugName = "TextureVirtualDisplay"};

    IVRRenderer& renderer = m_setup.context.GetRenderer();
    for (COwnedTexture& backBuffer : m_backBuffers) {
        backBuffer = {renderer, renderer.CreateTexture(m_setup.unWidth, m_setup.unHeight, &info)};
        if (!backBuffer) {
            return FailInit(vr::VRInitError_Compositor_FailedToCreateVirtualDisplayBackbuffer,
                            "Failed to create backbuffer for virtual display!\n");
        }
    }
    // Present begins with a release, so the first buffer has to be taken here, before the first
    // frame is drawn.
    AcquireBackBuffer();
    return vr::VRInitError_None;
}

bool CVirtualDisplayOutput::Present(const OutputFrame_t& frame) {
    const CThreadWatchdogLocation location("CGraphicsDevice::DoVirtualDisplayPresent");
    // The mutex is given up and the drawing flushed before the display hears of the frame, since
    // it may want to take the buffer right away.
    ReleaseBackBuffer();
    m_setup.context.Flush();

    // Read once, as the flag can change on another thread: the kind of handle sent and the choice
    // to run CopyPixel must agree within a frame.
    const bool bInProcess = m_bInProcess;
    gpu::ITexture& backBuffer = GetNativeBackBuffer();
    // The frame is labelled for the vsync after the last one. With counter 100, 0.002 s since
    // vsync and a period of 0.011 s, it gets id 101 and time 0.013 s.
    const vr::VirtualDisplayPresent_t present{
        .ulBackbuffer =
            bInProcess ? reinterpret_cast<uintptr_t>(&backBuffer) : backBuffer.GetSharedHandle(),
        .unRenderWait = frame.params.eRenderWait,
        .ulFrameId = frame.ulVsyncCounter + 1,
        .flVsyncTimeSeconds = frame.flSecondsSinceVsync + m_setup.timing.flFramePeriod};
    m_display.Present(&present, sizeof(present));
    // Has to come before the index moves on, because it finds the buffer through m_unIndex.
    if (!bInProcess)
        CopyPixel();

    // Goes 0, 1, 2 and back to 0, so a buffer is drawn into again two presents after the one that
    // handed it over.
    m_unIndex = (m_unIndex + 1) % m_backBuffers.size();
    AcquireBackBuffer();
    return true;
}

void CVirtualDisplayOutput::WaitForPresent() {
    m_display.WaitForPresent();
}

bool CVirtualDisplayOutput::PublishVsync() {
    float flSeconds = 0.0f;
    uint64_t ulCounter = 0;
    // Without an answer from the display nothing is reported, and the result is true all the same.
    if (m_display.GetTimeSinceLastVsync(&flSeconds, &ulCounter))
        ReportVsync(flSeconds, ulCounter);
    return true;
}

gpu::ITexture& CVirtualDisplayOutput::GetNativeBackBuffer() const {
    return *D3D11VRRenderer::GetNative(GetBackBuffer());
}

void CVirtualDisplayOutput::ReleaseBackBuffer() {
    const CThreadWatchdogLocation location("CGraphicsDevice::DoVirtualDisplayPresent/Release");
    EtwWriteString("[Compositor] VirtualDisplay ReleaseSync - Begin");
    ReleaseKeyedMutex(*GetNativeBackBuffer().GetKeyedMutex());
    EtwWriteString("[Compositor] VirtualDisplay ReleaseSync - End");
}

void CVirtualDisplayOutput::AcquireBackBuffer() {
    EtwWriteString("[Compositor] VirtualDisplay AcquireSync - Begin");
    // The display may still be copying out the frame that this buffer held.
    AcquireKeyedMutex(*GetNativeBackBuffer().GetKeyedMutex(), k_handOverTimeout);
    EtwWriteString("[Compositor] VirtualDisplay AcquireSync - End");
}

/// Puts the compositor's later GPU work behind the display's use of the frame.
void CVirtualDisplayOutput::CopyPixel() {
    gpu::ITexture& backBuffer = GetNativeBackBuffer();
    EtwWriteString("[Compositor] VirtualDisplay:CopyPixel:AcquireSync(begin)");
    // Success means that the display has let go of the buffer again. On failure the copy is
    // skipped, and Present carries on with the next buffer.
    if (!AcquireKeyedMutex(*backBuffer.GetKeyedMutex())) {
        EtwWriteString("[Compositor] VirtualDisplay:CopyPixel:AcquireSync(FAILED)");
        return;
    }
    EtwWriteString("[Compositor] VirtualDisplay:CopyPixel:AcquireSync(end)");
    // Touching the texture while its mutex is held is what ties the immediate context's later work
    // to the handover.
    m_setup.flush.CopyTexel(m_setup.context.GetImmediate(), backBuffer);
    EtwWriteString("[Compositor] VirtualDisplay:CopyPixel:ReleaseSync(begin)");
    // Given back straight away, so that this buffer is free when its turn comes round again.
    ReleaseKeyedMutex(*backBuffer.GetKeyedMutex());
    EtwWriteString("[Compositor] VirtualDisplay:CopyPixel:ReleaseSync(end)");
}
