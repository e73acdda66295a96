// Shows the simulated headset's panel in a window, from its first picture until it is unplugged.
// It is a program of its own, so that a slow or closed window never holds up a frame.

#include "gpu/device.h"
#include "os/display/window.h"
#include "rtpanel/panel/panelcapture.h"

#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t k_unPicturesPerSecond = 45;

bool WasClosed(os::CWindow& window) {
    while (const std::optional<os::WindowEvent_t> event = window.PollEvent()) {
        if (event->eType == os::WindowEvent_t::EType::CloseRequested)
            return true;
    }
    return false;
}

int Fail(const std::string& sReason) {
    std::fprintf(stderr, "panelview: %s\n", sReason.c_str());
    return 1;
}

int Show(const CPanelConnector& connector, CPanelCapturer& capturer) {
    const PanelDescription_t& panel = connector.GetDescription();
    std::string sError;
    const auto pWindow =
        os::CWindow::Create({.sTitle = "Simulated Headset",
                             .bounds = {.nWidth = static_cast<int32_t>(panel.unWidth),
                                        .nHeight = static_cast<int32_t>(panel.unHeight)}},
                            &sError);
    if (!pWindow)
        return Fail(sError);
    pWindow->SetVisible(true);

    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    const gpu::SwapChainDesc_t desc{pWindow->GetNative(), panel.unWidth, panel.unHeight,
                                    gpu::EFormat::R8G8B8A8_UNorm};
    const auto pSwapChain = pDevice ? pDevice->CreateSwapChain(desc) : nullptr;
    if (!pSwapChain)
        return Fail("cannot draw to the window");

    const CVsyncClock pace({.nTicks = os::GetTicks()}, k_unPicturesPerSecond);
    while (connector.IsPluggedIn() && !WasClosed(*pWindow)) {
        if (const std::optional<PanelPicture_t> picture = capturer.Capture(200ms)) {
            pDevice->GetImmediateContext().UpdateTexture(pSwapChain->GetBackBuffer(), 0, nullptr,
                                                         picture->image.pixels.data(), 0);
        }
        pSwapChain->Present(0);
        os::SleepUntilTicks(pace.GetNext().nTicks);
    }
    return 0;
}

} // namespace

int main() {
    const auto pConnector = CPanelConnector::Find();
    if (!pConnector)
        return Fail("no panel is plugged in");
    CPanelCapturer capturer;
    while (!capturer.Capture(200ms)) {
        if (!pConnector->IsPluggedIn())
            return 0;
        os::SleepFor(100ms);
    }
    return Show(*pConnector, capturer);
}
