#include "rtpanel/scanout/timedpanel.h"
#include "support/headset/headsetpicture.h"
#include "support/privatesystem.h"

#include <future>

using namespace support;

namespace {

/// Slow, so that what a test does between two vsyncs is over well before the second.
constexpr uint32_t k_unRate = 2;
constexpr PanelDescription_t k_panel{.unWidth = 64, .unHeight = 32, .rates = {k_unRate}};

Rgba_t GetFrameColor(uint64_t ulNumber) {
    return {static_cast<uint8_t>(50 * ulNumber), 40, 200, 255};
}

struct Turns_t {
    uint32_t unSurfaces;
    bool bCallerChooses; ///< Presents the surface of its choice, not the one handed out.
};

std::ostream& operator<<(std::ostream& stream, const Turns_t& turns) {
    return stream << turns.unSurfaces << (turns.bCallerChooses ? " chosen" : " handed out");
}

/// The panel, and a presenter that draws into its surfaces on a device of its own, as the
/// compositor does.
class TimedPanel : public PrivateSystem, public testing::WithParamInterface<Turns_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pPlugged);
        m_pPanel = CTimedPanel::Create(CPanelConnector::Find());
        ASSERT_TRUE(m_pPanel);
        ASSERT_TRUE(m_pPanel->CreateSurfaces(gpu::EFormat::R8G8B8A8_UNorm, GetParam().unSurfaces));
        for (const gpu::CRef<gpu::ITexture>& pSurface : m_pPanel->GetSurfaces()) {
            m_views.push_back(m_pDevice->CreateRenderTargetView(
                *m_pDevice->OpenSharedTexture(pSurface->GetSharedHandle())));
        }
        m_pGate = m_pPanel->GetDevice().CreateFence(0, false);
        ASSERT_TRUE(m_pGate);
    }

    /// Draws the next frame into the surface, and presents it.
    void Present(uint32_t unSurface) {
        gpu::IContext& context = m_pDevice->GetImmediateContext();
        context.ClearRenderTarget(*m_views[unSurface], GetFrameColor(++m_ulFrames).ToColor());
        ASSERT_EQ(context.WaitForIdle(), gpu::EResult::Ok);
        if (GetParam().bCallerChooses) {
            m_pPanel->Present(unSurface);
        } else {
            ASSERT_EQ(&m_pPanel->GetCurrentSurface(), m_pPanel->GetSurfaces()[unSurface].Get());
            m_pPanel->Present();
        }
    }

    /// Holds the panel's own GPU work back, as a loaded GPU would, until the gate opens.
    void CloseGate() {
        const auto lock = m_pPanel->LockContext();
        ASSERT_EQ(m_pPanel->GetDevice().GetImmediateContext().Wait(*m_pGate, 1), gpu::EResult::Ok);
    }
    void OpenGate() { m_pGate->SetValue(1); }

    const std::unique_ptr<CPanelConnector> m_pPlugged = CPanelConnector::PlugIn(k_panel, k_unRate);
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    std::vector<gpu::CRef<gpu::IRenderTargetView>> m_views;
    std::unique_ptr<CTimedPanel> m_pPanel;
    gpu::CRef<gpu::IFence> m_pGate;
    uint64_t m_ulFrames = 0;
};

// A picture is taken of the frame on the panel, but its copy is held up while that frame's surface
// leaves the panel, is drawn into anew and is presented again.
TEST_P(TimedPanel, APictureIsOfTheFrameThatItsNumberNames) {
    // Each surface once, the last not yet on the panel: the one before it is shown.
    for (uint32_t unSurface = 0; unSurface < GetParam().unSurfaces; ++unSurface) {
        m_pPanel->WaitForPresent();
        Present(unSurface);
    }
    const uint32_t unShown = GetParam().unSurfaces - 2;
    CloseGate();
    auto picture = std::async(std::launch::async, [] { return GetHeadsetPicture(); });

    m_pPanel->WaitForPresent();
    auto presented = std::async(std::launch::async, [&] { Present(unShown); });
    // Had the picture been taken only once the last frame was on the panel, this present would
    // wait for its read, which the gate holds up.
    presented.wait_for(k_patience);
    OpenGate();
    presented.get();

    const std::optional<HeadsetPicture_t> shown = picture.get();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->IsAll(GetFrameColor(shown->ulNumber))) << "picture " << shown->ulNumber;
}

INSTANTIATE_TEST_SUITE_P(Turns, TimedPanel,
                         testing::Values(Turns_t{2, false}, Turns_t{2, true}, Turns_t{3, true}),
                         [](const testing::TestParamInfo<Turns_t>& info) {
                             return std::to_string(info.param.unSurfaces) +
                                    (info.param.bCallerChooses ? "Chosen" : "HandedOut");
                         });

} // namespace
