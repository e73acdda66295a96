#pragma once

#include "vrcommon/sharedstate/scenetextureindex.h"
#include "vrcommon/vrrenderer/ivrrenderer.h"

#include <array>
#include <cstdint>
#include <optional>

/// What a frame of the ring kept of an eye. The texture is the application's, and is only good
/// while the application's set of textures still holds it.
struct MotionFrameEye_t {
    IVRRenderer::Texture* pTexture = nullptr;
    /// The eye's texture bounds as the frame's record carries them: umin, vmin, umax, vmax.
    std::array<uint32_t, 4> words{};
    uint32_t unPreparation = 0;
};

/// How the vectors of a pair of frames reach the vsync to be shown: per vector unit in clip
/// space, which slots hold the pair, and how far apart the two frames are.
struct MotionVectorSelection_t {
    /// Of each eye: the newest frame, the one before it, their vectors and the newest one's
    /// masked picture and the other moved to its pose.
    struct Eye_t {
        MotionFrameEye_t input;
        MotionFrameEye_t reference;
        IVRRenderer::Texture* pInputVectors = nullptr;
        IVRRenderer::Texture* pReferenceVectors = nullptr;
        std::array<IVRRenderer::Texture*, 2> masked{};
    };

    float flScaleX = 0;
    float flScaleY = 0;
    float flOffsetX = 0;
    float flOffsetY = 0;
    uint32_t unInputSlot = 0;
    uint32_t unReferenceSlot = 0;
    float flHalfDistance = 0; ///< Half the vsyncs from the reference to the input.
    float flVectorScale = 0;  ///< Pixels per vector unit.
    std::array<Eye_t, 2> eyes{};
};

/// The last four frames that the compositor presented while smoothing motion, each with whether
/// its vectors against the one before are in. Render thread only.
class CMotionVectorRing {
public:
    static constexpr uint32_t k_unSlots = 4;
    static constexpr uint32_t k_unFrameDiscontinuity = 0x20; ///< A submit flag.
    /// A reference further back than this is too old to extrapolate from.
    static constexpr uint32_t k_unMaxVsyncsBetween = 6;

    struct Slot_t {
        SceneTextureIndexConstantBuffer_t presented{};
        std::array<bool, 2> ready{};
        std::array<float, 2> vectorScale{};
        std::array<MotionFrameEye_t, 2> eyes{};
        /// Since the ring moved onto it; until then it holds a frame from the ring's lap before.
        bool bPresented = false;

        const SceneTextureIndexConstantBuffer_t::Entry_t& Entry() const;
        uint32_t FrameId() const { return Entry().unFrameId; }
        /// The vsync that the frame was rendered for.
        uint32_t VsyncId() const { return Entry().unPredictedVsyncId; }
        bool IsDiscontinuity() const;
    };

    /// Keeps the presented frame in the current slot. True when its motion should be estimated:
    /// it is a new frame and not a break in both eyes.
    bool Present(const SceneTextureIndexConstantBuffer_t& presented);

    /// For the estimation's result: the slot to fill, after moving the ring on; nothing when no
    /// frame was presented into the current slot, or the same frame as into the one before it.
    std::optional<uint32_t> Advance();

    /// The newest pair whose input was rendered for `unInputVsync`, scaled to reach
    /// `unTargetVsync`, for a picture of that size and a vector grid of that size.
    std::optional<MotionVectorSelection_t> Select(uint32_t unInputVsync, uint32_t unTargetVsync,
                                                  bool bAllowEqual, uint32_t unWidth,
                                                  uint32_t unHeight, uint32_t unGridWidth,
                                                  uint32_t unGridHeight) const;

    Slot_t& GetSlot(uint32_t unSlot) { return m_slots[unSlot % k_unSlots]; }
    const Slot_t& GetSlot(uint32_t unSlot) const { return m_slots[unSlot % k_unSlots]; }
    static uint32_t Previous(uint32_t unSlot) { return (unSlot - 1) & (k_unSlots - 1); }
    uint32_t GetIndex() const { return m_unIndex; }
    void Clear() { *this = {}; }

private:
    std::array<Slot_t, k_unSlots> m_slots{};
    uint32_t m_unIndex = 0;
};
