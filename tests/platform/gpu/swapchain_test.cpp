/*
 * Runs a window on a virtual desktop through its life with a swap chain: shown, resized by the
 * window system, then given buffers of the new size. Each stage draws a picture of two by two
 * pixels and polls a grab of the window until its four corners match.
 */
#include "painter.h"

#include "os/display/window.h"
#include "support/gpu/virtualdesktop.h"

namespace {

TEST_F(PrivateSystem, AWindowShowsWhatIsPresentedAlsoAfterAResize) {
    std::string sError;
    // Must come before the virtual desktop is made, since it expects creation to fail for want of
    // one.
    EXPECT_FALSE(os::CWindow::Create({"Nowhere", {0, 0, 8, 8}}, &sError));
    EXPECT_EQ(sError, "there is no desktop");

    const CVirtualDesktop desktop(*this);
    const auto pWindow = os::CWindow::Create({"Presented", {20, 10, 64, 48}}, &sError);
    ASSERT_TRUE(pWindow) << sError;
    pWindow->SetVisible(true);
    const uintptr_t unWindow = desktop.FindWindow("Presented");
    ASSERT_EQ(unWindow, pWindow->GetNative().unWindow);

    CPainter painter;
    const auto pChain = painter.m_pDevice->CreateSwapChain(
        {.window = pWindow->GetNative(), .unWidth = 64, .unHeight = 48, .flRefreshRate = 100});
    ASSERT_TRUE(pChain);
    // The sRGB decoding on sampling and encoding on writing cancel out, so the exact comparison
    // holds. Fetching the back buffer on each call keeps this usable after ResizeBuffers.
    const auto draw = [&](const Pixels& corners) {
        const ViewDesc_t srgb{EFormat::B8G8R8A8_UNorm_sRGB};
        const auto pPicture =
            painter.CreateTexture({2, 2, 1, 1, EFormat::R8G8B8A8_UNorm_sRGB}, corners);
        painter.Begin(pChain->GetBackBuffer(), srgb);
        painter.Draw({.pPicture = painter.m_pDevice->CreateShaderResourceView(*pPicture).Get()});
    };
    const auto comesToShow = [&](const Pixels& corners, uint32_t unWidth, uint32_t unHeight) {
        return WaitFor([&] {
            const Picture_t shown = desktop.Grab(unWindow);
            return shown.unWidth == unWidth && shown.unHeight == unHeight &&
                   Pixels{shown.At(0, 0), shown.At(unWidth - 1, 0), shown.At(0, unHeight - 1),
                          shown.At(unWidth - 1, unHeight - 1)} == corners;
        });
    };
    draw(k_corners);
    EXPECT_EQ(pChain->Present(1), EResult::Ok);
    EXPECT_TRUE(comesToShow(k_corners, 64, 48));

    pWindow->SetBounds({20, 10, 200, 120});
    EXPECT_TRUE(WaitFor([&] {
        const auto event = pWindow->PollEvent();
        return event && event->eType == os::WindowEvent_t::EType::Resized;
    }));
    // The event alone doesn't prove that a grab already has the new width.
    ASSERT_TRUE(WaitFor([&] { return desktop.Grab(unWindow).unWidth == 200; }));
    EXPECT_EQ(pChain->Present(0), EResult::Ok);
    EXPECT_TRUE(comesToShow(k_corners, 200, 120)) << "the old back buffer, stretched";

    // Unlike 0 and 255, the values 128, 64 and 32 would change if one sRGB conversion were
    // missing.
    const Pixels others{{128, 64, 32, 255}, k_red, k_white, k_green};
    ASSERT_EQ(pChain->ResizeBuffers(200, 120), EResult::Ok);
    draw(others);
    const int64_t nStart = os::GetTicks();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pChain->Present(1), EResult::Ok);
    // At 100 Hz a period is 10 ms: twelve presents have eleven gaps, 110 ms, and the bound leaves
    // one to spare.
    EXPECT_GE(os::Duration(os::GetTicks() - nStart), 100ms) << "twelve refreshes span ten periods";
    EXPECT_TRUE(comesToShow(others, 200, 120));
    EXPECT_TRUE(desktop.Grab().SavePng(TempPath("desktop.png")));
}

} // namespace
