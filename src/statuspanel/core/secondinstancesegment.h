#pragma once

#include "os/namedmutex.h"
#include "os/sharedmemory.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The shared segment through which a second start hands its command line to the running status
/// app. It is named memory of the run folder, which only its owner can reach: a segment that
/// another user made is refused with a line, and nothing in it runs. All access holds the
/// segment's mutex, which a killed holder gives back; the segment goes with its last holder.
class CSecondInstanceSegment {
public:
    static constexpr size_t k_unSize = 5000;
    static constexpr char k_pchName[] = "statuspanel_secondinstance";
    static constexpr char k_pchMutexName[] = "statuspanel_secondinstance_mutex";

    CSecondInstanceSegment();
    ~CSecondInstanceSegment();

    /// For the running instance: makes the segment with an empty list.
    bool Create();

    /// For a second start: appends the command line as one record, or, when it does not fit whole,
    /// writes nothing and says why on standard error. False also when no instance has made the
    /// segment yet.
    static bool Forward(std::string_view svCommandLine);

    /// For the running instance: runs each record in order under the lock, then empties the list.
    /// A second start that forwards meanwhile waits. A call from within a record's own run (a
    /// message box spins the event loop) does nothing, since the lock is held already.
    void ExecuteRecords(const std::function<void(const std::string&)>& execute);

private:
    std::optional<os::CSharedMemory> m_memory;
    std::optional<os::CNamedMutex> m_mutex;
    bool m_bExecuting = false;
};
