#include "os/blockguard/guardedblocks.h"

#include "os/shareddescriptor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The signal handler sees only the table of slots, which it reads without locks; everything else
// belongs to the watcher, under its mutex. A slot's range is published last and withdrawn first.
//
// This file is a shared object of its own and links nothing of the layer, whose copies call it.

namespace os {
namespace {

constexpr size_t k_unMostBlocks = 4096;

struct Slot_t {
    std::atomic<bool> bClaimed;
    std::atomic<uintptr_t> ulBegin; ///< 0 while the slot guards nothing.
    std::atomic<size_t> unSize;
    std::atomic<int> nProtection;
    std::atomic<bool> bDamaged;
    std::atomic<unsigned> unChanges;
};

constinit std::array<Slot_t, k_unMostBlocks> g_slots{};
constinit std::atomic<int> g_nWakeWatcher = -1; ///< An eventfd.
constinit struct sigaction g_previousAction = {};
constinit std::atomic<bool> g_bGone = false;

bool ReplaceFaultingBlock(int nSignal, const void* pSignalInfo);

/// Puts new pages under a mapping that other threads go on using. Straight to the kernel: a
/// sanitizer's runtime takes a mapping made in place for a write of its memory, which would race
/// with every reader, while the pages change in one step and what they hold is another process's.
bool MapInPlace(uintptr_t ulBegin, size_t unSize, int nProtection, int nFlags, int nFile) {
    return syscall(SYS_mmap, ulBegin, unSize, nProtection, nFlags | MAP_FIXED, nFile, 0) ==
           static_cast<long>(ulBegin);
}

/// A second mapping of the pages that stand in for a block, which outlives the block's own
/// mapping of them; null where there is none. It takes the place of a mapping that this thread
/// makes first, so that a sanitizer's runtime takes the memory for this thread's, and not for
/// whatever another thread once had at that address.
void* MapAgainElsewhere(uintptr_t ulBegin, size_t unSize) {
    void* pPlace = mmap(nullptr, unSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pPlace == MAP_FAILED)
        return nullptr;
    if (syscall(SYS_mremap, ulBegin, 0, unSize, MREMAP_MAYMOVE | MREMAP_FIXED, pPlace) == -1) {
        munmap(pPlace, unSize);
        return nullptr;
    }
    return pPlace;
}

bool IsGuarded(int nGuard) {
    return nGuard >= 0 && static_cast<size_t>(nGuard) < k_unMostBlocks;
}

/// Where the file was, no handler or a handler that ignores it: the signal does what it did.
void PassOn(int nSignal, siginfo_t* pInfo, void* pContext) {
    const struct sigaction& previous = g_previousAction;
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // The faulting instruction faults again, and a signal that was sent comes again.
        signal(nSignal, SIG_DFL);
        if (pInfo->si_code <= 0)
            raise(nSignal);
        return;
    }
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(nSignal, pInfo, pContext);
    else
        previous.sa_handler(nSignal);
}

void OnBusError(int nSignal, siginfo_t* pInfo, void* pContext) {
    if (!CGuardedBlocks::HandleFault(nSignal, pInfo))
        PassOn(nSignal, pInfo, pContext);
}

void InstallTrap() {
    static std::once_flag s_installed;
    std::call_once(s_installed, [] {
        g_nWakeWatcher = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousAction);
    });
}

/// What the watcher knows of a guarded block.
struct Record_t {
    LayerCopy_t copy;
    std::string sPath;
    dev_t device;
    ino_t inode;
    BlockRemake_t remake;
    bool bReported = false;
};

class CWatcher {
public:
    /// Null once the watcher has gone with its library, or at exit.
    static CWatcher* Get() {
        static CWatcher s_watcher;
        return g_bGone ? nullptr : &s_watcher;
    }

    /// Like Get, without making one.
    static CWatcher* Existing() { return g_bGone ? nullptr : s_pExisting.load(); }

    /// Unloaded, this object must leave no thread or signal handler in code that is gone.
    ~CWatcher() {
        {
            std::scoped_lock lock(m_mutex);
            g_bGone = true;
            for (Slot_t& slot : g_slots)
                slot.ulBegin = 0;
        }
        const uint64_t ulOne = 1;
        [[maybe_unused]] const auto nWritten = write(g_nWakeWatcher, &ulOne, sizeof ulOne);
        if (m_thread.joinable())
            m_thread.join();
        struct sigaction current;
        if (sigaction(SIGBUS, nullptr, &current) == 0 && current.sa_sigaction == OnBusError)
            sigaction(SIGBUS, &g_previousAction, nullptr);
        close(g_nWakeWatcher.exchange(-1));
    }

    int Guard(void* pData, size_t unSize, bool bWritable, const std::string& sPath,
              LayerCopy_t copy) {
        struct stat status;
        if (stat(sPath.c_str(), &status) != 0)
            return CGuardedBlocks::k_nNotGuarded;
        const int nGuard = ClaimSlot();
        if (!IsGuarded(nGuard))
            return nGuard;

        std::scoped_lock lock(m_mutex);
        WatchFolderOf(sPath);
        m_records[nGuard] = {
            .copy = copy, .sPath = sPath, .device = status.st_dev, .inode = status.st_ino};
        Slot_t& slot = g_slots[nGuard];
        slot.bDamaged = false;
        slot.unChanges = 0;
        slot.nProtection = bWritable ? PROT_READ | PROT_WRITE : PROT_READ;
        slot.unSize = unSize;
        slot.ulBegin.store(reinterpret_cast<uintptr_t>(pData), std::memory_order_release);
        return nGuard;
    }

    void Unguard(int nGuard) {
        std::scoped_lock lock(m_mutex);
        Withdraw(nGuard);
    }

    void ForgetCopy(LayerCopy_t copy) {
        std::scoped_lock lock(m_mutex);
        std::erase_if(m_reports, [&](const auto& report) { return report.first == copy; });
        std::vector<int> guards;
        for (const auto& [nGuard, record] : m_records) {
            if (record.copy == copy)
                guards.push_back(nGuard);
        }
        for (const int nGuard : guards)
            Withdraw(nGuard);
    }

    void SetRemake(int nGuard, BlockRemake_t remake) {
        std::scoped_lock lock(m_mutex);
        if (const auto found = m_records.find(nGuard); found != m_records.end())
            found->second.remake = std::move(remake);
    }

    void SetReport(CGuardedBlocks::Report_t report, LayerCopy_t copy) {
        std::scoped_lock lock(m_mutex);
        std::erase_if(m_reports, [&](const auto& entry) { return entry.first == copy; });
        if (report)
            m_reports.emplace_back(copy, std::move(report));
    }

private:
    CWatcher() : m_notify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        InstallTrap();
        m_thread = std::thread([this] { Run(); });
        s_pExisting = this;
    }

    /// Under the mutex.
    void Withdraw(int nGuard) {
        Slot_t& slot = g_slots[nGuard];
        slot.ulBegin = 0;
        slot.unSize = 0;
        m_records.erase(nGuard);
        slot.bClaimed.store(false, std::memory_order_release);
    }

    static int ClaimSlot() {
        for (size_t unSlot = 0; unSlot < k_unMostBlocks; ++unSlot) {
            bool bFree = false;
            if (g_slots[unSlot].bClaimed.compare_exchange_strong(bFree, true))
                return static_cast<int>(unSlot);
        }
        return CGuardedBlocks::k_nNotGuarded;
    }

    void WatchFolderOf(const std::string& sPath) {
        const std::string sFolder = sPath.substr(0, sPath.rfind('/'));
        if (!m_notify || m_watchedFolders.contains(sFolder))
            return;
        const int nWatch =
            inotify_add_watch(m_notify.Get(), sFolder.c_str(), IN_MODIFY | IN_MOVED_TO);
        if (nWatch >= 0) {
            m_watchedFolders.insert(sFolder);
            m_folderOfWatch[nWatch] = sFolder;
        }
    }

    void Run() {
        pthread_setname_np(pthread_self(), "BlockWatcher");
        std::array<pollfd, 2> waits = {
            pollfd{.fd = m_notify.Get(), .events = POLLIN},
            pollfd{.fd = g_nWakeWatcher.load(), .events = POLLIN},
        };
        while (!g_bGone) {
            if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                return;
            std::set<std::string> changed;
            if (waits[0].revents & POLLIN)
                ReadChanges(changed);
            if (waits[1].revents & POLLIN) {
                uint64_t ulCount;
                [[maybe_unused]] const auto nRead = read(waits[1].fd, &ulCount, sizeof ulCount);
            }
            RepairAll(changed);
        }
    }

    void ReadChanges(std::set<std::string>& changed) {
        alignas(inotify_event) std::array<char, 16 * 1024> buffer;
        for (;;) {
            const ssize_t nRead = read(m_notify.Get(), buffer.data(), buffer.size());
            if (nRead <= 0)
                return;
            std::scoped_lock lock(m_mutex);
            for (ssize_t nAt = 0; nAt < nRead;) {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer.data() + nAt);
                nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
                const auto folder = m_folderOfWatch.find(pEvent->wd);
                if (pEvent->len > 0 && folder != m_folderOfWatch.end())
                    changed.insert(folder->second + "/" + pEvent->name);
            }
        }
    }

    void RepairAll(const std::set<std::string>& changed) {
        std::scoped_lock lock(m_mutex);
        if (g_bGone)
            return;
        for (auto& [nGuard, record] : m_records) {
            const bool bChanged = changed.contains(record.sPath);
            Slot_t& slot = g_slots[nGuard];
            if ((slot.bDamaged || bChanged) && Repair(slot, record, bChanged) &&
                record.remake.republish)
                record.remake.republish(reinterpret_cast<void*>(slot.ulBegin.load()));
        }
    }

    /// Makes the block whole again where its file is shorter than the mapping, and maps it again
    /// where this process lost its pages. bChanged: somebody changed the file's size. True when
    /// the block is whole again after a change.
    bool Repair(Slot_t& slot, Record_t& record, bool bChanged) {
        const CSharedPartDescriptor file(
            open(record.sPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        struct stat status;
        if (!file || fstat(file.Get(), &status) != 0 || status.st_dev != record.device ||
            status.st_ino != record.inode)
            return false;
        const size_t unSize = slot.unSize;

        // Of all holders, the first to come remakes the block, and the others find it remade:
        // after the lock, since the file has its size back before it holds the remade block.
        struct flock remaking = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
        if (TEMP_FAILURE_RETRY(fcntl(file.Get(), F_OFD_SETLKW, &remaking)) != 0)
            return false;
        // Given up in so many words, since a new mapping keeps the descriptor's file open.
        const std::unique_ptr<const CSharedPartDescriptor, void (*)(const CSharedPartDescriptor*)>
            unlock(&file, [](const CSharedPartDescriptor* pFile) {
                struct flock done = {.l_type = F_UNLCK, .l_whence = SEEK_SET};
                fcntl(pFile->Get(), F_OFD_SETLK, &done);
            });
        const bool bDamaged = slot.bDamaged;
        const bool bRemake =
            fstat(file.Get(), &status) == 0 && static_cast<size_t>(status.st_size) < unSize;
        if (!bDamaged && !bRemake && !bChanged)
            return false;
        if (bRemake && !Remake(file, unSize, record.remake))
            return false;
        if (bDamaged && !MapAgain(slot, record, file))
            return false;
        slot.unChanges.fetch_add(1, std::memory_order_release);
        if (bDamaged || bRemake)
            ReportOnce(record, bRemake);
        return true;
    }

    /// Puts the block's file under the pages that stood in for it, and carries over what was
    /// written there meanwhile.
    static bool MapAgain(Slot_t& slot, const Record_t& record, const CSharedPartDescriptor& file) {
        // The lost mapping took this process's hold on the file with it, and the new mapping
        // keeps this descriptor's: see CSharedMemory.
        if (TEMP_FAILURE_RETRY(flock(file.Get(), LOCK_SH)) != 0)
            return false;
        const uintptr_t ulBegin = slot.ulBegin.load();
        const size_t unSize = slot.unSize;
        void* pStandIn = MapAgainElsewhere(ulBegin, unSize);
        if (!MapInPlace(ulBegin, unSize, slot.nProtection, MAP_SHARED, file.Get())) {
            if (pStandIn)
                munmap(pStandIn, unSize);
            return false;
        }
        slot.bDamaged = false;
        if (pStandIn) {
            if (record.remake.carryOver)
                record.remake.carryOver(pStandIn, reinterpret_cast<void*>(ulBegin));
            munmap(pStandIn, unSize);
        }
        return true;
    }

    static bool Remake(const CSharedPartDescriptor& file, size_t unSize,
                       const BlockRemake_t& remake) {
        if (posix_fallocate(file.Get(), 0, static_cast<off_t>(unSize)) != 0)
            return false;
        void* pBlock = mmap(nullptr, unSize, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
        if (pBlock == MAP_FAILED)
            return false;
        std::memset(pBlock, 0, unSize);
        if (remake.initialize)
            remake.initialize(pBlock);
        if (remake.wake)
            remake.wake(pBlock);
        munmap(pBlock, unSize);
        return true;
    }

    void ReportOnce(Record_t& record, bool bRemade) {
        if (record.bReported || m_reports.empty())
            return;
        record.bReported = true;
        const std::string sName = record.sPath.substr(record.sPath.rfind('/') + 1);
        m_reports.front().second(
            "Shared memory " + sName + " was cut short by another process; " +
            (bRemade ? "made it anew" : "mapped it again as another process made it anew"));
    }

    static constinit inline std::atomic<CWatcher*> s_pExisting = nullptr;

    std::mutex m_mutex;
    std::map<int, Record_t> m_records;
    std::set<std::string> m_watchedFolders;
    std::map<int, std::string> m_folderOfWatch;
    std::vector<std::pair<LayerCopy_t, CGuardedBlocks::Report_t>> m_reports;
    const CSharedPartDescriptor m_notify;
    std::thread m_thread;
};

} // namespace

int CGuardedBlocks::Guard(void* pData, size_t unSize, bool bWritable, const std::string& sPath,
                          LayerCopy_t copy) {
    if (unSize == 0)
        return k_nNotGuarded;
    CWatcher* pWatcher = CWatcher::Get();
    return pWatcher ? pWatcher->Guard(pData, unSize, bWritable, sPath, copy) : k_nNotGuarded;
}

void CGuardedBlocks::Unguard(int nGuard) {
    if (CWatcher* pWatcher = IsGuarded(nGuard) ? CWatcher::Get() : nullptr)
        pWatcher->Unguard(nGuard);
}

void CGuardedBlocks::SetRemake(int nGuard, BlockRemake_t remake) {
    if (CWatcher* pWatcher = IsGuarded(nGuard) ? CWatcher::Get() : nullptr)
        pWatcher->SetRemake(nGuard, std::move(remake));
}

bool CGuardedBlocks::IsDamaged(int nGuard) {
    return IsGuarded(nGuard) && g_slots[nGuard].bDamaged;
}

unsigned CGuardedBlocks::ChangeCount(int nGuard) {
    return IsGuarded(nGuard) ? g_slots[nGuard].unChanges.load(std::memory_order_acquire) : 0;
}

void CGuardedBlocks::SetReport(Report_t report, LayerCopy_t copy) {
    if (CWatcher* pWatcher = CWatcher::Get())
        pWatcher->SetReport(std::move(report), copy);
}

void CGuardedBlocks::ForgetCopy(LayerCopy_t copy) {
    if (CWatcher* pWatcher = CWatcher::Existing())
        pWatcher->ForgetCopy(copy);
}

bool CGuardedBlocks::HandleFault(int nSignal, const void* pSignalInfo) {
    const int nSavedError = errno;
    const bool bHandled = ReplaceFaultingBlock(nSignal, pSignalInfo);
    errno = nSavedError;
    return bHandled;
}

} // namespace os

namespace os {
namespace {

bool ReplaceFaultingBlock(int nSignal, const void* pSignalInfo) {
    const auto* pInfo = static_cast<const siginfo_t*>(pSignalInfo);
    // A mapping beyond its file's end raises this code, and only the kernel sends it.
    if (nSignal != SIGBUS || !pInfo || pInfo->si_code != BUS_ADRERR)
        return false;
    const auto ulAddress = reinterpret_cast<uintptr_t>(pInfo->si_addr);
    for (Slot_t& slot : g_slots) {
        const uintptr_t ulBegin = slot.ulBegin.load(std::memory_order_acquire);
        const size_t unSize = slot.unSize;
        if (ulBegin == 0 || ulAddress < ulBegin || ulAddress - ulBegin >= unSize)
            continue;
        // The whole block, so that it reads as one: zero, as a new block would. Shared, so that
        // the watcher can map the pages again elsewhere: see MapAgain.
        if (!MapInPlace(ulBegin, unSize, slot.nProtection, MAP_SHARED | MAP_ANONYMOUS, -1))
            return false;
        slot.bDamaged = true;
        const uint64_t ulOne = 1;
        [[maybe_unused]] const auto nWritten = write(g_nWakeWatcher, &ulOne, sizeof ulOne);
        return true;
    }
    return false;
}

} // namespace
} // namespace os
