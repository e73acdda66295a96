// Stands in for the display runtime's host, which an OpenXR application draws to when the setting
// lumetra/useZentra is on. It paces its clients at 90 Hz and reads their layers. Whenever what it
// sees of a client changes, it prints a line such as
//
//     projection[ff0000/0000ff 00ff00/0000ff] quad[ffffff/ffffff -]
//
// with each eye's colours at the middle of the image's upper and lower half. It runs until killed.

#include "gpu/device.h"
#include "gpu/refreshclock.h"
#include "lattice/compositionstate.h"
#include "os/process.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace lattice;
using namespace std::chrono_literals;

namespace {

constexpr double k_flRefreshRate = 90;

// Single-threaded: one loop publishes the timing and then serves each client slot in turn, so a
// slow client delays the others. The composition state is locked only for short copies and
// updates, not during GPU work.
class CHost {
public:
    CHost(CSharedCompositionState& state, gpu::IDevice& device)
        : m_state(state), m_device(device) {}

    [[noreturn]] void Run() {
        const gpu::CRefreshClock clock(k_flRefreshRate);
        const auto nPeriod = int64_t(os::k_nTicksPerSecond / k_flRefreshRate);
        for (bool bFirst = true;; bFirst = false) {
            const int64_t nRefresh = clock.GetRefresh();
            {
                // The inner block releases the lock before ServeClient, which takes it again.
                const auto state = m_state.Lock();
                state->timing = {uint64_t(nRefresh), nRefresh * nPeriod, nPeriod};
                state->ulAdapterLuid = m_device.GetAdapter().ulLuid;
                state->unHostProcessId = os::GetCurrentProcessId();
            }
            // Printed only after the first timing, adapter and process id are published, so a
            // reader of this line can rely on them.
            if (bFirst)
                std::puts("ready");
            for (size_t unSlot = 0; unSlot < m_seen.size(); ++unSlot)
                ServeClient(unSlot);
            // Output to a pipe is block-buffered; without the flush a reader would see lines late.
            std::fflush(stdout);
            clock.WaitForEndOf(nRefresh);
        }
    }

private:
    struct Seen_t {
        // Starts at 0, so a slot whose frame index is still 0 counts as having nothing new.
        uint64_t ulFrame = 0;
        std::string sPicture;
    };

    void ServeClient(size_t unSlot) {
        // Copies the frame and drops the lock at the end of the statement, since ReadView locks
        // the state again.
        const SharedFrame_t frame = m_state.Lock()->clients[unSlot].frame;
        Seen_t& seen = m_seen[unSlot];
        // The index is recorded before the images are read, so a frame that fails to read is not
        // retried; the next one is.
        if (std::exchange(seen.ulFrame, frame.ulIndex) == frame.ulIndex)
            return;

        std::string sPicture;
        // The count comes from shared memory and is capped, as first() must not go past the array.
        for (const auto& layer :
             std::span(frame.layers).first(std::min(frame.unLayerCount, frame.k_unMaxLayers))) {
            const auto sLeft = ReadView(layer.desc.views[0]),
                       sRight = ReadView(layer.desc.views[1]);
            // Leaves seen.sPicture alone, so the next frame is compared with the last picture read
            // in full.
            if (!sLeft || !sRight)
                return;
            sPicture +=
                FormatString("%s[%s %s] ", layer.eType == ELayerType::Quad ? "quad" : "projection",
                             sLeft->c_str(), sRight->c_str());
        }
        // The stored picture starts empty, so "no layers" appears only after a client has shown
        // some.
        if (std::exchange(seen.sPicture, sPicture) != sPicture)
            std::puts(sPicture.empty() ? "no layers" : sPicture.c_str());
    }

    /// Nothing when the client has taken the image back, or has gone.
    std::optional<std::string> ReadView(const LayerView_t& view) {
        // A view without an image still counts as read, unlike nullopt, which drops the whole
        // frame.
        if (!view.color.unSwapchainSerial)
            return "-";
        const std::optional<SharedImage_t> image = SetReading(view.color, true);
        if (!image)
            return std::nullopt;

        std::optional<std::string> sColors;
        const auto pTexture = m_device.OpenSharedTexture(image->hTexture);
        const auto pFence = m_device.OpenSharedFence(image->hFence);
        // The fence wait keeps the copy from running before the image's ready value is reached. On
        // a timeout sColors stays empty, but control still reaches the release below.
        if (pTexture && pFence && pFence->WaitForValue(image->ulReadyValue, 1s))
            sColors = ReadPixel(*pTexture, view, 0.25f) + "/" + ReadPixel(*pTexture, view, 0.75f);
        // The mark is cleared before the event is set, so a woken client finds the image free.
        SetReading(view.color, false);
        m_state.GetImageReturnedEvent().Set();
        return sColors;
    }

    std::optional<SharedImage_t> SetReading(const ImageSource_t& source, bool bReading) {
        const auto state = m_state.Lock();
        SharedImage_t* pImage = state->FindImage(source);
        // Only starting a read needs the Released state; ending one must work whatever the state
        // is by then.
        if (!pImage || (bReading && pImage->eState != EImageState::Released))
            return std::nullopt;
        pImage->bHostReading = bReading;
        return *pImage;
    }

    /// The first three bytes of the texel, as they are stored.
    std::string ReadPixel(gpu::ITexture& texture, const LayerView_t& view, float flDown) {
        const gpu::TextureDesc_t& desc = texture.GetDesc();
        // Scaling by size minus one keeps 1.0 on the last texel: for 1024 rows, 0.25 gives 255 and
        // 1.0 gives 1023.
        const auto toTexel = [](float flAt, uint32_t unSize) {
            return uint32_t(std::clamp(flAt, 0.f, 1.f) * (unSize - 1));
        };
        const uint32_t unX = toTexel((view.bounds.uMin + view.bounds.uMax) / 2, desc.unWidth);
        // Also works for flipped bounds: from 1 to 0, a flDown of 0.25 lands at 0.75.
        const uint32_t unY =
            toTexel(std::lerp(view.bounds.vMin, view.bounds.vMax, flDown), desc.unHeight);
        const auto pStaging = m_device.CreateTexture({.unWidth = 1,
                                                      .unHeight = 1,
                                                      .eFormat = desc.eFormat,
                                                      .eUsage = gpu::EUsage::Staging,
                                                      .unCpuAccessFlags = gpu::CpuAccess_Read});
        if (!pStaging || desc.unSampleCount > 1 || view.color.unArrayIndex >= desc.unArraySize)
            return "unreadable";

        gpu::IContext& context = m_device.GetImmediateContext();
        // The right and bottom edges are exclusive, so this box is exactly one texel.
        const gpu::Box_t box{unX, unY, unX + 1, unY + 1};
        context.CopyTextureRegion(*pStaging, 0, 0, 0, texture, view.color.unArrayIndex, &box);
        gpu::Mapped_t mapped;
        if (context.Map(*pStaging, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
            return "unreadable";
        const auto* pBytes = reinterpret_cast<const uint8_t*>(mapped.pData);
        // Formatted before Unmap, after which pBytes is no longer valid.
        const std::string sColor = FormatString("%02x%02x%02x", pBytes[0], pBytes[1], pBytes[2]);
        context.Unmap(*pStaging, 0);
        return sColor;
    }

    CSharedCompositionState& m_state;
    gpu::IDevice& m_device;
    // Sized from the shared clients array, so one index fits both.
    std::array<Seen_t, std::tuple_size_v<decltype(CompositionState_t::clients)>> m_seen;
};

} // namespace

int main() {
    const auto pState = CSharedCompositionState::Open(CSharedCompositionState::ERole::Host);
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    if (!pState || !pDevice || pState->IsHostRunning()) {
        std::fputs("latticehost: no graphics device, no run folder, or a host is running\n",
                   stderr);
        return 1;
    }
    CHost(*pState, *pDevice).Run();
}
