#pragma once

#include "gpu/device.h"

/// Measures the GPU time between marked points of a frame. Two sets of queries alternate, so that
/// one frame is read while the next is recorded. A frame whose set has not been read since its last
/// use is counted, but measures nothing.
class CGpuTiming {
public:
    static constexpr uint32_t k_unMaxEvents = 30;

    /// Does nothing when initialised already, or unless there are 1 to k_unMaxEvents events.
    /// With a name, the frames and events also go to the trace.
    void Init(gpu::IDevice* pDevice, uint32_t unEvents, std::string sName);
    bool IsInitialized() const { return !m_sets[0].timestamps.empty(); }
    void Shutdown();

    /// The context, which may be a deferred one, takes the frame's events.
    void BeginFrame(gpu::IContext* pContext);
    /// Each event counts once in a frame.
    void MarkEvent(uint32_t unEvent, const char* pchEventName);
    /// Returns how many frames have ended.
    uint32_t EndFrame();

    /// Milliseconds from each event to the next, of the frame that ended last or else of the one
    /// before it; 0 where one is missing. Frees that frame's set. False when the GPU took too long.
    bool GetDeltas(gpu::IContext* pImmediateContext, std::span<float> deltas, bool bLastFrame);

    /// Waits until the GPU has reached an event of this frame or of the previous one. False for an
    /// event that was not marked, and when the GPU took too long.
    bool WaitEvent(gpu::IContext* pImmediateContext, uint32_t unEvent, bool bPrevious);

private:
    struct QuerySet_t {
        enum EState { Free, Recording, Ended };

        gpu::CRef<gpu::IQuery> pDisjoint;
        std::vector<gpu::CRef<gpu::IQuery>> timestamps;
        EState eState = Free;
        uint32_t unMarkedEvents = 0; ///< a bit each

        bool IsMarked(size_t unEvent) const {
            return unEvent < timestamps.size() && (unMarkedEvents >> unEvent & 1);
        }
    };

    QuerySet_t& GetSet(uint32_t unFrame) { return m_sets[unFrame % m_sets.size()]; }
    bool ReadDeltas(gpu::IContext& context, const QuerySet_t& set, std::span<float> deltas);
    /// Counts a time-out. Gives the count since the last report when another report is due, else 0.
    uint32_t CountTimeout();

    gpu::CRef<gpu::IContext> m_pContext; ///< between BeginFrame and EndFrame
    std::array<QuerySet_t, 2> m_sets;
    uint32_t m_unFrame = 0;
    std::string m_sName;
    double m_flLastTimeoutReport = -9999.0;
    uint32_t m_unTimeouts = 0;
};
