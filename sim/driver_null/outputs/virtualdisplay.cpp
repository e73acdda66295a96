// The output that takes the compositor's finished frames.

#include "driver_null/outputs/paneloutput.h"
#include "tandril/driver.h"

using namespace vr;

namespace {

// Copies frames to the panel without distorting them, with the frame itself as the guard whose
// keyed mutex DrawAndPresent takes. A frame that cannot be opened, or whose mutex cannot be had,
// is dropped.
class CVirtualDisplay final : public CPanelOutput, public IVRVirtualDisplay {
public:
    using CPanelOutput::CPanelOutput;

    void* GetComponent(const char* pchVersion) override {
        return FindOfferedInterface(
            pchVersion, {{IVRVirtualDisplay_Version, static_cast<IVRVirtualDisplay*>(this)}});
    }

    bool IsAskedForVsyncs() const override { return m_bAskedForVsyncs; }

    void Present(const VirtualDisplayPresent_t* pPresent, uint32_t unPresentSize) override {
        // With a shorter structure from the caller, reading the fields could run past its end.
        if (!pPresent || unPresentSize < sizeof(*pPresent))
            return;
        if (const gpu::CRef<gpu::ITexture> pFrame = OpenTexture(pPresent->ulBackbuffer)) {
            DrawAndPresent(pFrame.Get(), [&](gpu::IContext& context, gpu::ITexture& surface) {
                context.CopyTextureRegion(surface, 0, 0, 0, *pFrame, 0, nullptr);
            });
        }
    }

    void WaitForPresent() override { m_pPanel->WaitForPresent(); }

    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) override {
        // Never reset, so IsAskedForVsyncs answers true from the first call on.
        m_bAskedForVsyncs = true;
        // One copy, so that the time and the counter belong to the same vsync.
        const Vsync_t vsync = m_pPanel->GetConnector().GetClock().GetLast();
        *pflSeconds = vsync.GetSecondsSince();
        *pulFrameCounter = vsync.ulCounter;
        return true;
    }

private:
    std::atomic<bool> m_bAskedForVsyncs = false;
};

} // namespace

IFrameOutput* CreateVirtualDisplay() {
    auto pPanel = CPanelOutput::OpenPanel();
    return pPanel ? new CVirtualDisplay(std::move(pPanel)) : nullptr;
}
