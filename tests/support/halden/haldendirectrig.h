#pragma once

#include "drivers/halden/oculusdirectmode.h"
#include "drivers/halden/oculusstate.h"

#include "libovr/haldencontrol.h"
#include "support/gpu/picture.h"

#include "gpu/device.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace support {

/// The headset's direct-mode component as the server's driver-direct thread drives it, over the
/// stand-in runtime on the loader's path, its compositor and its panel. The rig is the system's
/// compositor: it makes two texture sets, renders into them on a device of its own and holds the
/// sync texture between frames. Within private folders; throws when any of it cannot be made.
class CHaldenDirectRig {
public:
    static constexpr uint32_t k_unEyeSide = 128;
    static constexpr uint32_t k_unMarkSide = 16;
    static constexpr float k_flFramePeriod = 1.0f / 90;
    static constexpr uint32_t k_unPid = 4242;
    static constexpr Rgba_t k_red{255, 0, 0, 255};
    static constexpr Rgba_t k_green{0, 255, 0, 255};
    static constexpr Rgba_t k_white{255, 255, 255, 255};

    CHaldenDirectRig();
    ~CHaldenDirectRig();
    CHaldenDirectRig(const CHaldenDirectRig&) = delete;
    CHaldenDirectRig& operator=(const CHaldenDirectRig&) = delete;

    template <class Change>
    auto Control(Change&& change) {
        return m_control->With(std::forward<Change>(change));
    }

    gpu::IKeyedMutex& SyncMutex() { return *m_pSyncTexture->GetKeyedMutex(); }

    /// A set of the eye's size; without handles where the runtime refuses it.
    vr::SwapTextureSet_t CreateSet(uint32_t unPackedSamples);

    /// Fills an image of the set with the colour, a white mark in the corner that lies top left
    /// once the image is upright, and the frame number in the red of the pixel beside the mark.
    void Render(const vr::SwapTextureSet_t& set, uint32_t unImage, Rgba_t colour, bool bBottomUp,
                uint8_t unFrameNumber);

    /// The two sets' next images as one layer, the left eye's set on the left.
    std::array<vr::DriverDirectEye_t, 2> Eyes(bool bBottomUp) const;

    /// One frame as the driver-direct thread sends it, after the eyes were rendered.
    void SendFrame(const std::array<vr::DriverDirectEye_t, 2>& eyes);

    /// Red left and green right, then the frame.
    void RenderAndSend(uint8_t unFrameNumber, bool bBottomUp = false);

    /// The compositor takes the sync texture back; the moment it has it, in ticks.
    std::optional<int64_t> RegainSync();

    /// The runtime's frame that the last PostPresent began: one past the last that it ended.
    int64_t BegunFrameIndex();

    static constexpr auto k_syncTimeout = std::chrono::seconds(2);

    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    const LibOvrApi_t* m_pApi = nullptr;
    COculusState m_state;
    COculusDirectMode m_directMode{m_state, nullptr};
    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::CRef<gpu::ITexture> m_pSyncTexture;
    std::array<vr::SwapTextureSet_t, 2> m_sets{};
    uint32_t m_runNext[2] = {};
};

} // namespace support
