#pragma once

#include "tandril/frametiming.h"

#include <array>

/// What is known of one application frame, from its submission until a newer one is shown.
struct FrameRecord_t {
    vr::FrameTiming_t timing;
    uint32_t unFrameId;
    uint32_t unSubmitVsyncId;
    uint32_t unGpuTimingReference; ///< The compositor's vsync when the frame's GPU work began.
    bool bFinished;
    bool bHasDepth;
    /// False for a frame that the compositor took in the application's stead, for the vsyncs at
    /// which an application that does not respond had none.
    bool bSubmitted;
};

/// The frames in flight, in the order in which the compositor heard of them.
class CFrameRecordRing {
public:
    static constexpr uint32_t k_unCapacity = 64;

    /// Also starts the serials again.
    void Clear() { *this = {}; }

    /// The index of the next timing record, whichever cycle writes it.
    uint32_t TakeSerial() { return m_unNextSerial++; }

    FrameRecord_t* Find(uint32_t unFrameId);

    /// In a full ring a new record takes the place of the oldest.
    FrameRecord_t& FindOrAppend(uint32_t unFrameId);

    void FinishBelow(uint32_t unFrameId);

    /// Takes the oldest record out if it is finished. It lasts until the next one is appended.
    FrameRecord_t* PopFinished();

    /// Whether this frame, or a later one, has been taken out.
    bool IsPast(uint32_t unFrameId) const { return unFrameId <= m_unLastFinishedFrameId; }

private:
    FrameRecord_t& At(uint32_t unIndex) { return m_records[unIndex % k_unCapacity]; }

    std::array<FrameRecord_t, k_unCapacity> m_records{};
    uint32_t m_unReadIndex = 0;
    uint32_t m_unWriteIndex = 0;
    uint32_t m_unNextSerial = 0;
    uint32_t m_unLastFinishedFrameId = 0;
};
