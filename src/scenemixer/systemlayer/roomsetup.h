#pragma once

#include "scenemixer/playarea/playareaeditstate.h"
#include "tandril/geometry.h"
#include "vrcore/assert.h"

#include <mutex>

class CDebugCommandList;
class CVRMailbox;

/// The play area that the user draws from inside the headset, and the commits that make it the
/// live one. Commits come on the main thread through the mailbox; the drawing is read by the
/// render thread, so both take the editor's lock.
class CRoomSetup {
public:
    CRoomSetup() {
        // The floor of the play area is where standing space has it, unless the head is not
        // where a standing user's would be.
        m_playspace.Begin(EFloorState::AwaitingEstimateIfImplausible);
    }

    void RegisterHandlers(CVRMailbox& mailbox);
    /// The quick rectangular setup, which the debug commands list.
    void RegisterDebugCommands(CDebugCommandList& commands);

    /// @name Each is true only once the server has taken the new play area; on failure the
    /// drawing is kept, so that the user can try again.
    ///@{
    bool CommitPlayspaceBoundsDrawing();
    bool CommitPlayspaceFull();
    bool CommitPlayspaceRadius();
    /// A rectangle of that size around the headset, whose floor is that far below it (metres).
    bool SetupRectangularPlayArea(float flHeadsetHeight, float flWidth, float flLength);
    ///@}
    void CommitFloorHeight(bool bAnnounce);
    /// Lowers the floor by the stick's push over that many seconds, unless it is barely pushed.
    void FineAdjustFloor(float flStick, float flSeconds);

    /// Calls the function with the drawing, under the editor's lock.
    template <typename Function>
    auto WithPlayspace(Function&& function) {
        const std::scoped_lock lock(m_mutex);
        return function(m_playspace);
    }
    /// For a walk of the scene graphs, which edits the drawing as long as it holds the lock.
    [[nodiscard]] std::unique_lock<std::mutex> LockPlayspace() { return std::unique_lock(m_mutex); }
    PlayAreaEditState& GetPlayspace(const std::unique_lock<std::mutex>& lock) {
        VR_ASSERT(lock.mutex() == &m_mutex && lock.owns_lock());
        return m_playspace;
    }

private:
    enum class ECommit { Perimeter, PerimeterOrCircle, Circle };

    /// The drawing is read under the lock, but the server is asked without it, so that frames
    /// need not wait for its answer.
    bool Commit(ECommit eCommit);
    /// The editor's radius, strokes, mode and floor, as the room-setup pages change them.
    void RegisterEditingHandlers(CVRMailbox& mailbox);

    std::mutex m_mutex;
    PlayAreaEditState m_playspace;
};

/// Facing along the forward direction made horizontal, on the floor at the drawing's centre and
/// height; nothing without a forward direction.
std::optional<vr::HmdMatrix34_t> ComputePlayspaceBasePose(const vr::HmdVector2_t& vCenter,
                                                          const vr::HmdVector2_t& vForward,
                                                          float flFloorHeight);
