/*
 * Keeps the latest presented frames in a ring and works out how far the motion between two of them
 * must be stretched to reach a later vsync. Present writes into the current slot and may do so
 * repeatedly; Advance then closes that slot and moves on, handing its number to the caller, who
 * fills in the vectors. Select changes nothing, and accepts a pair only if the newer frame's
 * vectors are ready for both eyes.
 */
#include "scenemixer/motion/motionvectorring.h"

#include "vrcore/tracing.h"

#include <algorithm>

const SceneTextureIndexConstantBuffer_t::Entry_t& CMotionVectorRing::Slot_t::Entry() const {
    // Another process wrote the index.
    return presented.entries[presented.unCurrentIndex % presented.entries.size()];
}

bool CMotionVectorRing::Slot_t::IsDiscontinuity() const {
    return std::all_of(Entry().eyes.begin(), Entry().eyes.end(), [](const auto& eye) {
        return (eye.GetSubmitFlags() & k_unFrameDiscontinuity) != 0;
    });
}

bool CMotionVectorRing::Present(const SceneTextureIndexConstantBuffer_t& presented) {
    Slot_t& slot = m_slots[m_unIndex];
    slot.presented = presented;
    slot.bPresented = true;
    EtwWriteStringF("[MV] %d  Present:Idx=%d   Id=%d", m_unIndex, presented.unCurrentIndex,
                    slot.FrameId());
    // Compared with the slot before, since a frame shown again lands in a new slot once Advance
    // has moved on.
    return slot.FrameId() != m_slots[Previous(m_unIndex)].FrameId() && !slot.IsDiscontinuity();
}

std::optional<uint32_t> CMotionVectorRing::Advance() {
    const Slot_t& current = m_slots[m_unIndex];
    // Staying put lets the next present overwrite a repeated frame, so that a repeat takes up no
    // slot of its own.
    if (!current.bPresented || current.FrameId() == m_slots[Previous(m_unIndex)].FrameId())
        return std::nullopt;
    const uint32_t unFilled = m_unIndex;
    m_unIndex = (m_unIndex + 1) % k_unSlots;
    m_slots[m_unIndex].bPresented = false;
    return unFilled;
}

std::optional<MotionVectorSelection_t>
CMotionVectorRing::Select(uint32_t unInputVsync, uint32_t unTargetVsync, bool bAllowEqual,
                          uint32_t unWidth, uint32_t unHeight, uint32_t unGridWidth,
                          uint32_t unGridHeight) const {
    std::optional<uint32_t> input;
    uint32_t unReference = 0;
    for (uint32_t i = 0; i < k_unSlots && !input; ++i) {
        const uint32_t j = (i + 1) % k_unSlots;
        // The rising frame id leaves out the seam of the ring, where the newest slot is followed
        // by the oldest: with ids 8, 5, 6, 7, the pair of slots 0 and 1 is skipped.
        if (m_slots[i].FrameId() < m_slots[j].FrameId() && m_slots[j].VsyncId() == unInputVsync) {
            input = j;
            unReference = i;
        }
    }
    if (!input || unWidth == 0 || unHeight == 0)
        return std::nullopt;
    const Slot_t& inputSlot = m_slots[*input];
    if (!inputSlot.ready[0] || !inputSlot.ready[1] || inputSlot.IsDiscontinuity())
        return std::nullopt;

    const uint32_t unReferenceVsync = m_slots[unReference].VsyncId();
    if (unReferenceVsync == 0) {
        EtwWriteString("[MV]ReferenceVsyncId=0");
        return std::nullopt;
    }
    if (unTargetVsync == unInputVsync && !bAllowEqual) {
        EtwWriteStringF("[MV]TargetVsyncId(%d)==InputVsyncId(%d)", unTargetVsync, unInputVsync);
        return std::nullopt;
    }
    // An application that runs ahead delivers a frame for a later vsync than the one composed:
    // scaled to an earlier one, its vectors would move the picture back in time.
    const auto nAhead = static_cast<int32_t>(unTargetVsync - unInputVsync);
    // The unsigned difference read as signed stays right when the counter wraps: from 0xFFFFFFFF
    // to 2 is 3.
    if (nAhead < 0) {
        EtwWriteStringF("[MV]TargetVsyncId(%d)<InputVsyncId(%d)", unTargetVsync, unInputVsync);
        return std::nullopt;
    }
    // A reference that is not older than its input has no motion to extrapolate.
    const auto nBetween = static_cast<int32_t>(unInputVsync - unReferenceVsync);
    if (nBetween <= 0 || nBetween > static_cast<int32_t>(k_unMaxVsyncsBetween)) {
        EtwWriteStringF("[MV]Reference(%d) to Input(%d) > 6", unReferenceVsync, unInputVsync);
        return std::nullopt;
    }

    // Bounds how far motion is carried on: one vsync more than the pair is apart, but at least 3.
    // With reference 98, input 100 and target 105, nAhead is 5 and nBetween 2, so nSteps is 3 and
    // the scale 1.5.
    const int32_t nSteps = std::min(nAhead, std::max(nBetween + 1, 3));
    const float flScale = static_cast<float>(nSteps) / static_cast<float>(nBetween);
    EtwWriteStringF("[MV] %d  Scale=%f(Target:%d,Input:%d,Ref:%d)", *input, flScale, unTargetVsync,
                    unInputVsync, unReferenceVsync);
    const float s = inputSlot.vectorScale[0];
    // At 1/32 pixel per unit, 640 units are 20 pixels; on a picture 1280 wide and at scale 1, x
    // becomes -2 * 20 / 1280 = -0.03125.
    MotionVectorSelection_t selection{
        .flScaleX = -2 * s * flScale / static_cast<float>(unWidth),
        .flScaleY = 2 * s * flScale / static_cast<float>(unHeight),
        .flOffsetX = -(static_cast<float>(unGridWidth) * s / static_cast<float>(unWidth)),
        .flOffsetY = static_cast<float>(unGridHeight) * s / static_cast<float>(unHeight),
        .unInputSlot = *input,
        .unReferenceSlot = unReference,
        .flHalfDistance = static_cast<float>(nBetween) * 0.5f,
        .flVectorScale = s};
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        selection.eyes[unEye].input = inputSlot.eyes[unEye];
        selection.eyes[unEye].reference = m_slots[unReference].eyes[unEye];
    }
    return selection;
}
