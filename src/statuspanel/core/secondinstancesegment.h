#pragma once

#include <QSharedMemory>

#include <functional>
#include <string>
#include <string_view>

/// The shared segment through which a second start hands its command line to the running status
/// app. Its key carries the run folder, so that each running system has its own. All access holds
/// the segment's lock, which a killed holder gives back.
class CSecondInstanceSegment {
public:
    static constexpr int k_nSize = 5000;

    CSecondInstanceSegment();
    ~CSecondInstanceSegment();

    /// For the running instance: makes the segment with an empty list. One that a killed instance
    /// left behind is removed first.
    bool Create();

    /// For a second start: appends the command line as one record, or, when it does not fit whole,
    /// writes nothing and says why on standard error. False also when no instance has made the
    /// segment yet.
    static bool Forward(std::string_view svCommandLine);

    /// For the running instance: runs each record in order under the lock, then empties the list.
    /// A second start that forwards meanwhile waits. A call from within a record's own run (a
    /// message box spins the event loop) does nothing, since the lock is held already.
    void ExecuteRecords(const std::function<void(const std::string&)>& execute);

    static QString Key();

private:
    QSharedMemory m_memory;
    bool m_bExecuting = false;
};
