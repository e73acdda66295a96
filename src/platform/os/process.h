#pragma once

#include "os/clock.h"
#include "os/filedescriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

struct SpawnOptions_t {
    /// The program, then its arguments. A program without "/" is looked up in PATH.
    std::vector<std::string> arguments;
    /// Empty: the caller's.
    std::string sWorkingFolder;
    /// Set on top of the caller's environment; a variable without a value is removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    /// The child's standard streams; -1 leaves it the caller's. It gets no other descriptor.
    int nInput = -1;
    int nOutput = -1;
    int nErrorOutput = -1;
    /// For a program that outlives its starter: a session of its own, and /dev/null for streams
    /// not given above, so that it holds no terminal or pipe of the starter open.
    bool bDetached = false;
};

enum class ESignal { Terminate, Kill, Interrupt, Stop, Continue };

class CChildExit;

/// A process, safe against the reuse of its id. Dropping the object leaves the process running.
/// A child that we spawned is waited for by this process as soon as it ends, whether or not
/// anybody still holds it: it stays no zombie.
class CProcess {
public:
    static CResult<CProcess> Spawn(const SpawnOptions_t& options);
    static CResult<CProcess> Open(uint32_t unProcessId);

    CProcess(CProcess&&) = default;
    CProcess& operator=(CProcess&& other) noexcept;
    ~CProcess();

    uint32_t Id() const { return m_unId; }

    /// A zombie has exited.
    bool HasExited() const { return m_process.WaitReadable(Duration::zero()); }

    /// False when the deadline passed.
    bool WaitForExit(CDeadline deadline = k_forever);

    /// After WaitForExit of a process that we spawned: its exit code, or 128 plus the signal that
    /// ended it. Nothing when the status is not ours to read.
    std::optional<int> ExitStatus() const;

    CStatus Signal(ESignal eSignal) const;

    /// Becomes readable when the process exits.
    const CFileDescriptor& Descriptor() const { return m_process; }

private:
    CProcess(uint32_t unId, CFileDescriptor process)
        : m_unId(unId), m_process(std::move(process)) {}

    uint32_t m_unId;
    CFileDescriptor m_process;
    /// Our own children only.
    std::shared_ptr<CChildExit> m_pExit;
};

uint32_t GetCurrentProcessId();
std::string GetExecutablePath();

/// False for a zombie.
bool IsProcessRunning(uint32_t unProcessId);

/// True when the process has gone, is a zombie, or has begun to exit: by the time that a peer
/// sees the connections of a killed process close, it is one of these.
bool IsProcessExiting(uint32_t unProcessId);

/// Empty when the process has gone or is another user's.
std::string GetProcessExecutablePath(uint32_t unProcessId);

/// The command line that the process was started with, the program first.
std::vector<std::string> GetProcessArguments(uint32_t unProcessId);

/// The other live processes of this user that were started with our run folder.
std::vector<uint32_t> ListProcessesOfThisSystem();

/// Whether the id names this process or another of that list, at once: a process that is still
/// inside its exec does not count yet.
bool IsProcessOfThisSystem(uint32_t unProcessId);

/// Those of them whose executable has this file name.
std::vector<uint32_t> FindProcessesByName(std::string_view sFileName, bool bCaseSensitive = true);

/// Gives the memory that this process has freed back to the system, which the allocator would
/// otherwise keep for allocations to come: for after large ones that will not come again.
void ReleaseFreedMemory();

/// Gives each block of 128 KiB or more a mapping of its own, returned to the system when it is
/// freed. Otherwise the allocator raises that bound to the largest block freed so far, and from
/// then on the arena of each thread keeps such blocks once they are freed: a server whose many
/// threads each read one large document would hold the sum of them for good, and a compositor
/// whose first large targets have gone would put every later block up to their size on pages that
/// they left resident. For before there are threads.
void ReturnLargeBlocksWhenFreed();

/// Leaves up to ulBytes freed at the top of each thread's heap for the blocks to come. Otherwise,
/// once a bound is set as above, the allocator gives those pages back whenever more than 128 KiB
/// lie free there: a thread that makes and frees the same blocks each frame, such as the software
/// GPU's queue thread, then faults every page of them in anew each frame, and each giving back
/// interrupts every processor that runs one of the process's threads. For before there are
/// threads.
void KeepFreedHeapTop(size_t ulBytes);

} // namespace os
