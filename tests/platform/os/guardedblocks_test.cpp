#include "os/blockguard/guardedblocks.h"
#include "os/childreaper/childreaper.h"
#include "os/crashdump.h"
#include "os/library.h"
#include "os/namedevent.h"
#include "os/namedmutex.h"
#include "os/runfolder.h"
#include "support/privatesystem.h"
#include "support/remakelock.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace os;
using namespace support;
namespace fs = std::filesystem;

namespace {

constexpr const char* k_pchName = "a block/to cut";

std::string FileOf(std::string_view sName) {
    return *GetRunFolder() + "/" + RunFileName(sName, ".shared");
}

size_t FileSize(const std::string& sPath) {
    std::error_code error;
    const auto ulSize = fs::file_size(sPath, error);
    return error ? 0 : ulSize;
}

/// Reads and writes every byte, as the holders of a block go on doing whatever happens to it.
void Touch(const CSharedMemory& memory, std::byte value) {
    for (std::byte& b : memory.Bytes())
        b = b == value ? ~value : value;
}

/// How many of the block's bytes hold the value.
size_t CountOf(const CSharedMemory& memory, std::byte value) {
    return static_cast<size_t>(std::ranges::count(memory.Bytes(), value));
}

/// Cuts the file that the parent names to the size that it names, and says "cut".
CHILD_PROCESS(Cutter) {
    if (truncate(arguments.at(0).c_str(), std::stol(arguments.at(1))) != 0)
        return 1;
    TellParent("cut");
    return 0;
}

/// Locks the mutex when the parent says "lock", and unlocks it otherwise; answers each with what
/// came of it. Arguments: an older mutex's name, which it locks first and keeps.
CHILD_PROCESS(UseMutex) {
    constexpr std::array k_rpchResults = {"locked", "abandoned", "timed out", "failed"};
    std::optional<CNamedMutex> older;
    if (!arguments.empty()) {
        auto opened = CNamedMutex::OpenOrCreate(arguments.at(0));
        if (!opened || !IsLocked(opened->Lock(k_patience)))
            return 1;
        older.emplace(*std::move(opened));
    }
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    if (!mutex)
        return 1;
    while (const auto sCommand = HearParent()) {
        if (*sCommand == "lock")
            TellParent(k_rpchResults.at(static_cast<size_t>(mutex->Lock(k_patience))));
        else
            TellParent(mutex->Unlock() ? "unlocked" : "not the owner");
    }
    return 0;
}

/// Waits on the event that the parent names, and says "waiting" and then whether it was set.
CHILD_PROCESS(WaitForEvent) {
    auto event = CNamedEvent::OpenOrCreate(arguments.at(0));
    if (!event)
        return 1;
    TellParent("waiting");
    TellParent(event->Wait(k_patience) ? "set" : "timed out");
    return 0;
}

/// Says that it ran, for a child whose crash handler may come before or after its blocks.
constexpr CrashHandler_t k_sayCrashHandler = [](int nSignal, void*) {
    constexpr std::string_view k_svLine = "crash handler\n";
    if (nSignal == SIGBUS) {
        [[maybe_unused]] const auto nWritten = write(1, k_svLine.data(), k_svLine.size());
    }
};

constexpr const char* k_rpchHandlerPlaces[] = {"none", "before", "after"};

/// A guarded block beside a plain mapping of another file, which it then cuts and reads. Arguments:
/// where the crash handler comes, "none", "before" or "after" the block.
CHILD_PROCESS(ReadPastTheEnd) {
    const std::string& sHandler = arguments.at(0);
    // Without a handler of its own, as a sanitizer's runtime would install one.
    signal(SIGBUS, SIG_DFL);
    if (sHandler == "before")
        InstallCrashHandler(k_sayCrashHandler);
    const auto block = CSharedMemory::OpenOrCreate(k_pchName, 4 * 4096);
    if (sHandler == "after")
        InstallCrashHandler(k_sayCrashHandler);

    const std::string sPath = *GetRunFolder() + "/plain";
    const CFileDescriptor file(open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!block || !file || ftruncate(file.Get(), 2 * 4096) != 0)
        return 1;
    auto* pPlain = static_cast<volatile uint8_t*>(
        mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0));
    if (pPlain == MAP_FAILED || ftruncate(file.Get(), 0) != 0)
        return 1;
    return pPlain[4096];
}

/// A block mapped through another copy of this layer, as a driver maps its own in the server,
/// which it then cuts and reads. Arguments: where the crash handler comes, "none", "before" or
/// "after" the copy's block; then "kept", or "unloaded" when the copy is unloaded and a block of
/// the program's own is cut instead. Exits with the byte that it read.
CHILD_PROCESS(CutABlockOfAnotherCopy) {
    const std::string& sHandler = arguments.at(0);
    const bool bUnload = arguments.at(1) == "unloaded";
    signal(SIGBUS, SIG_DFL);
    if (sHandler == "before")
        InstallCrashHandler(k_sayCrashHandler);
    const auto own = CSharedMemory::OpenOrCreate(k_pchName, 2 * 4096);
    auto copy = CLibrary::Load(GUARDED_COPY_PATH);
    std::byte* (*pfnMap)(const char*, size_t) = nullptr;
    if (!own || !copy || !copy->Bind("MapBlockThroughThisCopy", pfnMap))
        return 100;
    const std::string sCopysName = std::string(k_pchName) + " of the copy";
    volatile std::byte* pBlock = pfnMap(sCopysName.c_str(), 2 * 4096);
    if (!pBlock)
        return 101;
    pBlock[4096] = std::byte{1};
    if (sHandler == "after")
        InstallCrashHandler(k_sayCrashHandler);
    if (bUnload) {
        copy.reset();
        pBlock = own->Bytes().data();
        pBlock[4096] = std::byte{1};
    }
    if (truncate(FileOf(bUnload ? k_pchName : sCopysName).c_str(), 0) != 0)
        return 102;
    return static_cast<int>(pBlock[4096]);
}

using GuardedBlocks = PrivateSystem;

TEST_F(GuardedBlocks, ABlockCutShortByAnotherProcessIsMadeAnewAndSharedAgain) {
    struct Case_t {
        size_t unSize;
        long nCutTo;
    };
    // A cut within the last page raises no signal but loses what lay beyond it all the same.
    constexpr Case_t k_cases[] = {{64, 0}, {64, 1}, {3 * 4096, 0}, {3 * 4096, 1}, {3 * 4096, 4097}};
    for (const auto [unSize, nCutTo] : k_cases) {
        SCOPED_TRACE(std::to_string(unSize) + " bytes cut to " + std::to_string(nCutTo));
        auto memory = CSharedMemory::OpenOrCreate(k_pchName, unSize);
        ASSERT_TRUE(memory);
        Touch(*memory, std::byte{1});

        auto cutter = StartChild("Cutter", {FileOf(k_pchName), std::to_string(nCutTo)});
        ASSERT_TRUE(cutter.WaitForLine("cut"));
        ASSERT_TRUE(WaitFor([&] {
            Touch(*memory, std::byte{2});
            return !memory->IsDamaged() && FileSize(FileOf(k_pchName)) == unSize &&
                   memory->ChangeCount() > 0;
        }));
        // What one holder writes, another sees again.
        const auto other = CSharedMemory::Open(k_pchName);
        ASSERT_TRUE(other);
        std::ranges::fill(memory->Bytes(), std::byte{0x40});
        EXPECT_EQ(CountOf(*other, std::byte{0x40}), unSize);
        std::ranges::fill(other->Bytes(), std::byte{0x80});
        EXPECT_EQ(CountOf(*memory, std::byte{0x80}), unSize);
    }
}

TEST_F(GuardedBlocks, ADamagedBlockReadsZeroKeepsItsWritesAndIsLoggedOnce) {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    CGuardedBlocks::SetReport([&](std::string_view svLine) {
        std::scoped_lock lock(linesMutex);
        lines.emplace_back(svLine);
    });
    const auto memory = CSharedMemory::OpenOrCreate(k_pchName, 2 * 4096);
    ASSERT_TRUE(memory);
    std::ranges::fill(memory->Bytes(), std::byte{7});

    // Away from its name, the file cannot be made whole: the block stays damaged.
    const std::string sPath = FileOf(k_pchName);
    fs::rename(sPath, sPath + ".away");
    ASSERT_EQ(truncate((sPath + ".away").c_str(), 0), 0);
    EXPECT_EQ(memory->Bytes()[4096], std::byte{0});
    EXPECT_TRUE(memory->IsDamaged());
    EXPECT_EQ(memory->Bytes()[0], std::byte{0});
    memory->Bytes()[1] = std::byte{9};
    EXPECT_EQ(memory->Bytes()[1], std::byte{9});

    fs::rename(sPath + ".away", sPath);
    ASSERT_TRUE(WaitFor([&] { return !memory->IsDamaged(); }));
    EXPECT_EQ(FileSize(sPath), 2 * 4096);
    EXPECT_EQ(memory->Bytes()[1], std::byte{0}) << "made anew";

    ASSERT_EQ(truncate(sPath.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return FileSize(sPath) == 2 * 4096 && !memory->IsDamaged(); }));
    Touch(*memory, std::byte{1});
    CGuardedBlocks::SetReport({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_NE(lines[0].find(RunFileName(k_pchName, ".shared")), std::string::npos) << lines[0];
}

TEST_F(GuardedBlocks, GrowingABlockChangesNothing) {
    const auto memory = CSharedMemory::OpenOrCreate(k_pchName, 4096);
    std::ranges::fill(memory->Bytes(), std::byte{5});
    ASSERT_EQ(truncate(FileOf(k_pchName).c_str(), 1 << 20), 0);
    // Its owner is told all the same, and writing again what it publishes harms nobody.
    ASSERT_TRUE(WaitFor([&] { return memory->ChangeCount() > 0; }));
    EXPECT_EQ(CountOf(*memory, std::byte{5}), 4096);
    const auto other = CSharedMemory::Open(k_pchName);
    ASSERT_TRUE(other);
    EXPECT_EQ(CountOf(*other, std::byte{5}), 4096);
    memory->Bytes()[4095] = std::byte{6};
    EXPECT_EQ(other->Bytes()[4095], std::byte{6});
    EXPECT_FALSE(memory->IsDamaged());
}

TEST_F(GuardedBlocks, WaitersOnACutEventWakeAndTheEventKeepsItsKind) {
    for (const EReset eReset : {EReset::Auto, EReset::Manual}) {
        SCOPED_TRACE(eReset == EReset::Auto ? "auto" : "manual");
        auto event = CNamedEvent::OpenOrCreate(k_pchName, eReset);
        ASSERT_TRUE(event);
        std::atomic<bool> bWaiting = false;
        auto waiter = std::async(std::launch::async, [&] {
            auto own = CNamedEvent::OpenOrCreate(k_pchName);
            bWaiting = true;
            return own->Wait(k_patience);
        });
        ASSERT_TRUE(WaitFor([&] { return bWaiting.load(); }));
        ASSERT_EQ(truncate(FileOf(std::string(k_pchName) + ".event").c_str(), 0), 0);
        EXPECT_TRUE(waiter.get()) << "made anew as set, which wakes its waiters";

        event->Reset();
        EXPECT_FALSE(event->Wait(0ms));
        event->Set();
        EXPECT_TRUE(event->Wait(0ms));
        EXPECT_EQ(event->Wait(0ms), eReset == EReset::Manual);
    }
}

TEST_F(GuardedBlocks, ASetMadeWhileThePagesStoodInReachesTheWaiterOfAnotherProcess) {
    for (const EReset eReset : {EReset::Auto, EReset::Manual}) {
        SCOPED_TRACE(eReset == EReset::Auto ? "auto" : "manual");
        const std::string sName = k_pchName + std::string(eReset == EReset::Auto ? "a" : "m");
        auto event = CNamedEvent::OpenOrCreate(sName, eReset);
        ASSERT_TRUE(event);
        auto waiter = StartChild("WaitForEvent", {sName});
        ASSERT_TRUE(waiter.WaitForLine("waiting"));
        const std::string sPath = FileOf(sName + ".event");
        {
            // Another holder made the event anew, and its waiters took the Set that it was made
            // with, before this process set it on the pages that stand in for the lost ones.
            const CRemakeLock lock(sPath);
            ASSERT_TRUE(lock.IsHeld());
            ASSERT_EQ(truncate(sPath.c_str(), 0), 0);
            event->Set();
            ASSERT_EQ(ftruncate(lock.File().Get(), sizeof(CEvent)), 0);
            auto* pRemade = static_cast<CEvent*>(mmap(
                nullptr, sizeof(CEvent), PROT_READ | PROT_WRITE, MAP_SHARED, lock.File().Get(), 0));
            ASSERT_NE(pRemade, MAP_FAILED);
            new (pRemade) CEvent(eReset);
            pRemade->WakeAll();
            munmap(pRemade, sizeof(CEvent));
        }
        EXPECT_TRUE(waiter.WaitForLine("set"));
        EXPECT_EQ(waiter.Wait(), 0);
    }
}

TEST_F(GuardedBlocks, AMutexCutShortGuardsAgainOnceMadeAnew) {
    for (const long nCutTo : {0L, 1L}) {
        SCOPED_TRACE(nCutTo);
        auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
        ASSERT_TRUE(mutex);
        ASSERT_TRUE(IsLocked(mutex->Lock()));
        {
            // Until it is made anew, a lock without a deadline fails at once rather than waiting
            // for ever, and one with a deadline waits for it.
            const CRemakeLock remaking(FileOf(std::string(k_pchName) + ".mutex"));
            ASSERT_TRUE(remaking.IsHeld());
            ASSERT_EQ(ftruncate(remaking.File().Get(), nCutTo), 0);
            EXPECT_EQ(mutex->Lock(), ELockResult::Failed);
            EXPECT_EQ(mutex->Lock(50ms), ELockResult::TimedOut);
        }
        EXPECT_EQ(mutex->Lock(k_patience), ELockResult::Abandoned)
            << "whoever held it is no longer known";
        while (mutex->Unlock()) {
        }

        auto holder = StartChild("UseMutex");
        holder.WriteLine("lock");
        ASSERT_EQ(holder.ReadLine(), "locked");
        EXPECT_EQ(mutex->Lock(50ms), ELockResult::TimedOut);
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
        EXPECT_TRUE(IsLocked(mutex->Lock(k_patience)));
        mutex->Unlock();
    }
}

// The holder's lock went with the cut: the next lock reads as after its death, and the holder finds
// that it no longer owns the mutex. Neither waits for ever, nor dies of it.
TEST_F(GuardedBlocks, AMutexCutWhileAnotherProcessHoldsItReadsAsAbandoned) {
    for (const long nCutTo : {0L, 1L}) {
        for (const bool bHolderDies : {false, true}) {
            SCOPED_TRACE(std::to_string(nCutTo) + (bHolderDies ? ", holder dies" : ""));
            auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
            ASSERT_TRUE(mutex);
            auto holder = StartChild("UseMutex");
            holder.WriteLine("lock");
            ASSERT_EQ(holder.ReadLine(), "locked");
            ASSERT_EQ(truncate(FileOf(std::string(k_pchName) + ".mutex").c_str(), nCutTo), 0);

            ELockResult eResult;
            ASSERT_TRUE(WaitFor([&] {
                eResult = mutex->Lock(k_patience);
                return eResult != ELockResult::Failed;
            }));
            EXPECT_EQ(eResult, ELockResult::Abandoned);
            if (bHolderDies) {
                holder.Kill();
            } else {
                holder.WriteLine("unlock");
                EXPECT_EQ(holder.ReadLine(), "not the owner");
            }
            EXPECT_TRUE(mutex->Unlock());

            if (!bHolderDies) {
                holder.WriteLine("lock");
                EXPECT_EQ(holder.ReadLine(), "locked");
                EXPECT_EQ(mutex->Lock(50ms), ELockResult::TimedOut);
                holder.WriteLine("unlock");
                EXPECT_EQ(holder.ReadLine(), "unlocked");
                holder.CloseInput();
            }
            EXPECT_EQ(holder.Wait(), bHolderDies ? 128 + SIGKILL : 0);
            EXPECT_EQ(mutex->Lock(k_patience), ELockResult::Locked);
            EXPECT_TRUE(mutex->Unlock());
        }
    }
}

// A thread's robust mutexes are linked through their own memory, and the kernel follows those links
// when the thread dies. The link of the one that was cut went with its pages: the mutexes that the
// holder locked before it are freed all the same.
TEST_F(GuardedBlocks, AHolderThatDiesAfterACutFreesTheMutexesThatItHeldBefore) {
    constexpr const char* k_pchOlder = "an older mutex";
    for (const long nCutTo : {0L, 1L}) {
        for (const bool bRelockedMeanwhile : {false, true}) {
            SCOPED_TRACE(std::to_string(nCutTo) + (bRelockedMeanwhile ? ", relocked" : ""));
            auto older = CNamedMutex::OpenOrCreate(k_pchOlder);
            auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
            ASSERT_TRUE(older && mutex);
            auto holder = StartChild("UseMutex", {k_pchOlder});
            holder.WriteLine("lock");
            ASSERT_EQ(holder.ReadLine(), "locked");
            ASSERT_EQ(truncate(FileOf(std::string(k_pchName) + ".mutex").c_str(), nCutTo), 0);
            if (bRelockedMeanwhile) {
                ASSERT_TRUE(
                    WaitFor([&] { return mutex->Lock(k_patience) != ELockResult::Failed; }));
                EXPECT_TRUE(mutex->Unlock());
            }

            holder.Kill();
            EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
            EXPECT_EQ(older->Lock(k_patience), ELockResult::Abandoned);
            EXPECT_TRUE(older->Unlock());
            ASSERT_TRUE(WaitFor([&] { return mutex->Lock(k_patience) != ELockResult::Failed; }));
            EXPECT_TRUE(mutex->Unlock());
        }
    }
}

// The kernel frees a dead thread's robust locks by following the links that lie in the mutexes,
// newest first. A thread whose mutex was cut takes it out of those links at its next lock or
// unlock, and when it ends, so that the kernel reaches the locks that it took before: they read as
// abandoned at the first try, with no wait for anybody to find the holder gone.
TEST_F(GuardedBlocks, AThreadTakesACutMutexOutOfItsRobustLocks) {
    constexpr const char* k_pchOlder = "an older mutex";
    constexpr const char* k_pchLater = "a later mutex";
    for (const long nCutTo : {0L, 1L}) {
        for (const bool bLocksAgain : {false, true}) {
            SCOPED_TRACE(std::to_string(nCutTo) + (bLocksAgain ? ", locks again" : ""));
            auto older = CNamedMutex::OpenOrCreate(k_pchOlder);
            auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
            auto later = CNamedMutex::OpenOrCreate(k_pchLater);
            ASSERT_TRUE(older && mutex && later);
            // The holder's own objects outlive it, so that its locks are left to its end.
            auto heldOlder = CNamedMutex::OpenOrCreate(k_pchOlder);
            auto heldMutex = CNamedMutex::OpenOrCreate(k_pchName);
            auto heldLater = CNamedMutex::OpenOrCreate(k_pchLater);
            ASSERT_TRUE(heldOlder && heldMutex && heldLater);
            std::promise<void> locked, cut;
            std::atomic<pid_t> nHolder = 0;
            std::thread holder([&, wasCut = cut.get_future()] {
                nHolder = gettid();
                const bool bLocked =
                    IsLocked(heldOlder->Lock(k_patience)) && IsLocked(heldMutex->Lock(k_patience));
                locked.set_value();
                wasCut.wait();
                if (bLocked && bLocksAgain && IsLocked(heldLater->Lock(k_patience)))
                    heldLater->Unlock();
            });
            locked.get_future().wait();
            const bool bCut =
                truncate(FileOf(std::string(k_pchName) + ".mutex").c_str(), nCutTo) == 0 &&
                WaitFor([&] { return mutex->Lock(k_patience) != ELockResult::Failed; });
            EXPECT_TRUE(bCut && mutex->Unlock());
            cut.set_value();
            holder.join();
            // A join returns as the thread lets go of its stack, a little before the kernel is
            // done with it and /proc no longer lists it.
            const std::string sHolder = "/proc/self/task/" + std::to_string(nHolder.load());
            ASSERT_TRUE(WaitFor([&] { return !fs::exists(sHolder); }));

            ASSERT_TRUE(bCut);
            EXPECT_EQ(older->Lock(CDeadline(Duration::zero())), ELockResult::Abandoned);
            EXPECT_TRUE(older->Unlock());
        }
    }
}

// One trap in a process knows every block, whichever copy of the layer mapped it, and a copy that
// is unloaded leaves the trap to the others.
TEST_F(GuardedBlocks, ABlockThatAnotherCopyOfTheLayerMappedIsGuardedAsWell) {
    for (const char* pchHandler : k_rpchHandlerPlaces) {
        for (const char* pchCopy : {"kept", "unloaded"}) {
            SCOPED_TRACE(std::string(pchHandler) + ", " + pchCopy);
            auto child = StartChild("CutABlockOfAnotherCopy", {pchHandler, pchCopy});
            EXPECT_EQ(child.ReadAll(), "");
            EXPECT_EQ(child.Wait(), 0) << "reads zero where the block was cut";
        }
    }
}

TEST_F(GuardedBlocks, ACopyOfTheLayerThatLockedAMutexGoesWithItsLibrary) {
    auto library = CLibrary::Load(GUARDED_COPY_PATH);
    bool (*pfnLock)(const char*) = nullptr;
    ASSERT_TRUE(library && library->Bind("LockMutexThroughThisCopy", pfnLock));

    // A thread that locked through the copy and ends after the copy has gone runs none of its code.
    std::promise<bool> locked;
    std::promise<void> unloaded;
    std::thread outliving([&] {
        locked.set_value(pfnLock("outliving"));
        unloaded.get_future().wait_for(std::chrono::seconds(30));
    });
    ASSERT_TRUE(locked.get_future().get());
    EXPECT_TRUE(pfnLock("caller"));
    library.reset();
    EXPECT_FALSE(CLibrary::FindLoaded(std::filesystem::path(GUARDED_COPY_PATH).filename()));
    unloaded.set_value();
    outliving.join();
}

int CountReapers(const std::string& sProcess = "self") {
    int nReapers = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + sProcess + "/task"))
        nReapers += ReadFile(task.path() / "comm") == std::string(k_svThreadName) + "\n";
    return nReapers;
}

/// Kills the process, and says whether it is then waited for before the deadline.
[[nodiscard]] bool IsWaitedForOnceKilled(uint32_t unId) {
    auto process = CProcess::Open(unId);
    if (!process || !process->Signal(ESignal::Kill))
        return false;
    // A zombie keeps its entry until its parent waits for it.
    const std::string sEntry = "/proc/" + std::to_string(unId);
    return WaitFor([&] { return !std::filesystem::exists(sEntry); });
}

// A library that started children may be unloaded while they run. The one thread that waits for
// them, whichever copy of the layer started them, stays with its code after the library has gone.
TEST_F(GuardedBlocks, TheChildrenOfEveryCopyOfTheLayerAreWaitedForByOneThreadThatOutlivesTheCopy) {
    const auto own = CProcess::Spawn({.arguments = {"sleep", "600"}});
    ASSERT_TRUE(own);
    auto library = CLibrary::Load(GUARDED_COPY_PATH);
    uint32_t (*pfnSpawn)(const char*, const char*) = nullptr;
    ASSERT_TRUE(library && library->Bind("SpawnThroughThisCopy", pfnSpawn));

    const uint32_t unFirst = pfnSpawn("sleep", "600");
    ASSERT_NE(unFirst, 0u);
    EXPECT_TRUE(IsWaitedForOnceKilled(unFirst)) << "a zombie";
    const uint32_t unSecond = pfnSpawn("sleep", "600");
    ASSERT_NE(unSecond, 0u);
    EXPECT_EQ(CountReapers(), 1) << "the program and the copy have one between them";

    library.reset();
    EXPECT_FALSE(CLibrary::FindLoaded(std::filesystem::path(GUARDED_COPY_PATH).filename()));
    EXPECT_TRUE(IsWaitedForOnceKilled(unSecond)) << "a zombie of the unloaded copy";
    EXPECT_EQ(CountReapers(), 1);
    EXPECT_TRUE(IsWaitedForOnceKilled(own->Id()));
}

// As an application that loads one of our libraries: the program has no copy of the layer, and
// the library that started the child was the only one.
TEST_F(GuardedBlocks, AChildOfALibraryThatItsProgramUnloadedIsWaitedForWhenItEnds) {
    CChildProcess host({.arguments = {UNLOADING_HOST_PATH, GUARDED_COPY_PATH}});
    const std::optional<std::string> sChild = host.ReadLine();
    ASSERT_TRUE(sChild) << "the host failed with " << host.Wait().value_or(-1);
    EXPECT_EQ(CountReapers(std::to_string(host.Id())), 1);
    EXPECT_TRUE(IsWaitedForOnceKilled(static_cast<uint32_t>(std::stoul(*sChild))))
        << "a zombie of the program";
    EXPECT_TRUE(WaitFor([&] { return CountReapers(std::to_string(host.Id())) == 0; }))
        << "the thread stays once nothing is left to wait for";
    EXPECT_FALSE(host.HasExited());
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
}

TEST_F(GuardedBlocks, AFaultOutsideEveryBlockEndsTheProcessAsBefore) {
    for (const char* pchHandler : k_rpchHandlerPlaces) {
        SCOPED_TRACE(pchHandler);
        auto child = StartChild("ReadPastTheEnd", {pchHandler});
        const std::string sOutput = child.ReadAll();
        EXPECT_EQ(child.Wait(), 128 + SIGBUS);
        EXPECT_EQ(sOutput, std::string_view(pchHandler) == "none" ? "" : "crash handler\n");
    }
}

} // namespace
