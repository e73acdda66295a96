#pragma once

#include "appcore/openxr/session/framedata.h"

#include <condition_variable>

class CQxrSession;

/// Keeps a session's frames in order. At most one frame is waited for and not yet begun, and at
/// most one is begun and not yet ended. One thread may wait while another begins and ends.
class CQxrFrameLoop {
public:
    explicit CQxrFrameLoop(CQxrSession& session) : m_session(session) {}

    XrResult WaitFrame(XrFrameState& state);
    XrResult BeginFrame();
    XrResult EndFrame(const XrFrameEndInfo& info);

    /// Lets go of a thread that waits for a frame which will never be begun.
    void OnSessionEnded();

    /// The recent frame that was predicted for exactly that time, or null.
    CFrameData* FindFrame(XrTime nDisplayTime);

    XrTime GetLatestPredictedTime();

private:
    /// What has become of the frame that was begun last.
    enum class EProgress { Over, Begun, Ending };

    CFrameData& GetFrameData(uint64_t ulIndex) { return m_frames[ulIndex % m_frames.size()]; }
    bool AwaitPreviousBegin();
    XrResult StartFrame(uint64_t ulIndex, bool bDiscardPrevious);
    XrResult CheckEndInfo(const XrFrameEndInfo& info, const CFrameData& previous) const;
    XrResult ComposeFrame(CFrameData& frame, const XrFrameEndInfo& info);

    CQxrSession& m_session;
    std::array<CFrameData, 8> m_frames;

    std::mutex m_waitMutex; ///< Held throughout WaitFrame.

    std::mutex m_beginEndMutex; ///< Held throughout BeginFrame and EndFrame.
    EProgress m_eProgress = EProgress::Over;

    std::mutex m_countMutex;
    std::condition_variable m_begun;
    uint64_t m_ulWaited = 0;
    uint64_t m_ulBegun = 0;
};
