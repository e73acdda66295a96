#pragma once

#include "scenemixer/systemlayer/fades.h"
#include "tandril/events.h"

#include <mutex>
#include <string>
#include <vector>

/// Takes away what a process has left in the system layer when it goes. A process that hands over
/// to another keeps its things until that one renders. For the main thread.
class CDepartures {
public:
    CDepartures(const CSharedBlock<SystemLayerSharedState_t>& sharedState, CFades& fades)
        : m_sharedState(sharedState), m_fades(fades) {}

    void RegisterHandlers(CVRMailbox& mailbox);
    void ProcessEvent(const vr::VREvent_t& event);
    /// The render thread: the stage models whose owners have gone since the last call.
    std::vector<std::string> TakeStagesToUnload();

private:
    void PrepareTransition(uint32_t unOldPid, uint32_t unNewPid);
    void OnProcessDisconnected(uint32_t unPid);
    void ClearStageOverride(uint32_t unPid);

    const CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CFades& m_fades;
    uint32_t m_unTransitionOldPid = 0;
    uint32_t m_unTransitionNewPid = 0;
    std::mutex m_pendingLock; ///< Taken before the block's.
    std::vector<std::string> m_StagesToUnload;
};
