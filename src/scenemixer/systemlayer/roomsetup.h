#pragma once

#include "scenemixer/playarea/playareaeditstate.h"
#include "tandril/geometry.h"

#include <mutex>

class CDebugCommandList;
class CVRMailbox;

/// The play area that the user draws from inside the headset, and the commits that make it the
/// live one. Commits come on the main thread through the mailbox; the drawing is read by the
/// render thread, so both take the editor's lock.
class CRoomSetup {
public:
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

    /// Calls the function with the drawing, under the editor's lock.
    template <typename Function>
    auto WithPlayspace(Function&& function) {
        const std::scoped_lock lock(m_mutex);
        return function(m_playspace);
    }

private:
    enum class ECommit { Perimeter, PerimeterOrCircle, Circle };

    bool Commit(ECommit eCommit);

    std::mutex m_mutex;
    PlayAreaEditState m_playspace;
};

/// Facing along the forward direction made horizontal, on the floor at the drawing's centre and
/// height; nothing without a forward direction.
std::optional<vr::HmdMatrix34_t> ComputePlayspaceBasePose(const vr::HmdVector2_t& vCenter,
                                                          const vr::HmdVector2_t& vForward,
                                                          float flFloorHeight);
