/*
 * Checks the named objects that processes share through the run folder, which are memory, mutexes
 * and events, and the rules for the folder itself. Child processes act as the other holders: they
 * report by lines to the parent and wait for its word, so that a test decides when they open, hold
 * or die. Memory lasts as long as somebody holds it, a mutex survives the death of its owner, and
 * a folder that is a link or belongs to another user is refused.
 */
#include "os/namedevent.h"
#include "os/namedmutex.h"
#include "os/runfolder.h"
#include "support/privatesystem.h"

#include <filesystem>
#include <thread>

using namespace os;
using namespace support;

namespace {

using SharedObjects = PrivateSystem;

// A slash cannot stand in a file name, so this name works only if it is turned into another one
// for the file.
constexpr const char* k_pchName = "a name/with blanks";

// The reference points into the shared block, so it must not outlive its holder. The temporaries
// passed below last until the end of their full expression, which is long enough.
int& Number(const CSharedMemory& memory) {
    return *static_cast<int*>(memory.Data());
}

CHILD_PROCESS(HoldMemory) {
    // Waits before opening, so that the parent can have all children running before it sets off
    // the race.
    HearParent();
    const auto memory = CSharedMemory::OpenOrCreate(k_pchName, 64);
    Number(*memory) = 7;
    TellParent(memory->WasCreated() ? "created" : "opened");
    HearParent();
    return 0;
}

CHILD_PROCESS(HoldMutex) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    mutex->Lock();
    // The second lock makes the owner die with a recursive lock held twice, not just once.
    mutex->Lock();
    TellParent("locked");
    HearParent();
    return 0;
}

/// As the helper service does it: serves the run folder's owner, and says whom, and whether her
/// folder and the object that she made there then open.
CHILD_PROCESS(ServeRunFolderOwner) {
    const auto user = ServeRunFolderOwner();
    TellParent(user ? std::to_string(*user) : user.Error().Text());
    // The order counts: GetRunFolder refuses a folder of another user until its owner is being
    // served.
    TellParent(GetRunFolder() && CSharedMemory::Open(k_pchName) ? "joined" : "refused");
    return 0;
}

TEST_F(SharedObjects, OneRacerCreatesAndTheObjectGoesWithItsLastHolder) {
    std::vector<CChildProcess> holders;
    for (int n = 0; n < 8; ++n)
        holders.push_back(StartChild("HoldMemory"));
    for (CChildProcess& holder : holders)
        holder.WriteLine("go");
    int nCreators = 0;
    for (CChildProcess& holder : holders)
        nCreators += holder.ReadLine() == "created";
    EXPECT_EQ(nCreators, 1);

    // Seven of the eight holders go, and the one left must be enough to keep the 7.
    while (holders.size() > 1)
        holders.pop_back();
    EXPECT_EQ(Number(*CSharedMemory::Open(k_pchName)), 7);

    holders.clear();
    const auto fresh = CSharedMemory::OpenOrCreate(k_pchName, 64);
    EXPECT_TRUE(fresh->WasCreated());
    // Reading 0 and not 7 shows that this is a new block and not the old one under its name.
    EXPECT_EQ(Number(*fresh), 0);
}

TEST_F(SharedObjects, NoFileOutlivesItsHolders) {
    auto holder = StartChild("HoldMemory");
    holder.WriteLine("go");
    ASSERT_TRUE(holder.WaitForLine("created"));
    holder.Kill();
    // 300 characters are more than the 255 bytes that common Linux file systems allow for a file
    // name. The block is a temporary, let go at the end of this statement.
    ASSERT_TRUE(CSharedMemory::OpenOrCreate(std::string(300, 'x'), 1));

    CSharedMemory::RemoveAbandoned();
    EXPECT_TRUE(std::filesystem::is_empty(RunPath()));
}

TEST_F(SharedObjects, AnExportedDescriptorIsAHolder) {
    // The memory object is a temporary and gone after this line, so from here on the descriptor
    // alone keeps the block.
    const auto file = CSharedMemory::OpenOrCreate(k_pchName, 64)->Export();
    Number(*CSharedMemory::Import(*file)) = 3;
    EXPECT_EQ(Number(*CSharedMemory::Open(k_pchName, EAccess::ReadOnly)), 3);
}

TEST_F(SharedObjects, AMutexOutlivesItsKilledOwner) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    auto owner = StartChild("HoldMutex");
    ASSERT_TRUE(owner.WaitForLine("locked"));
    EXPECT_EQ(mutex->Lock(5ms), ELockResult::TimedOut);
    EXPECT_FALSE(mutex->Unlock());

    owner.Kill();
    // Abandoned still means that the lock was taken, which is why the Unlock that follows
    // succeeds.
    EXPECT_EQ(mutex->Lock(k_patience), ELockResult::Abandoned);
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_TRUE(StartChild("HoldMutex").WaitForLine("locked"));
}

// Two threads taking turns wait with a deadline for each other, which is the slow path of a lock.
TEST_F(SharedObjects, AMutexWaitedForWithADeadlineGuardsWhatItsHolderWrote) {
    constexpr int k_nRounds = 5000;
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    // Neither atomic nor guarded otherwise: if the mutex let both threads in, or did not pass on
    // the last write, increments would be lost and the sum would fall short of 10000.
    long nCount = 0;
    const auto Count = [&] {
        for (int n = 0; n < k_nRounds; ++n) {
            ASSERT_EQ(mutex->Lock(k_patience), ELockResult::Locked);
            ++nCount;
            ASSERT_TRUE(mutex->Unlock());
        }
    };
    std::jthread peer(Count);
    Count();
    peer.join();
    EXPECT_EQ(nCount, 2 * k_nRounds);
}

TEST_F(SharedObjects, EventsResetAsTheirCreatorSays) {
    auto automatic = CNamedEvent::OpenOrCreate("auto");
    automatic->Set();
    // Two sets with no wait between them count as one: the first wait uses up the signal and the
    // second runs out of time.
    automatic->Set();
    EXPECT_TRUE(automatic->Wait(0s));
    EXPECT_FALSE(automatic->Wait(1ms));

    auto manual = CNamedEvent::OpenOrCreate("manual", EReset::Manual, true);
    // Opened without saying how it resets, the event still follows its creator: this wait leaves
    // it set for the next.
    EXPECT_TRUE(CNamedEvent::OpenOrCreate("manual")->Wait(0s));
    EXPECT_TRUE(manual->Wait(0s));
    manual->Reset();
    EXPECT_FALSE(manual->Wait(1ms));
}

TEST(Event, NoWakeUpIsLost) {
    constexpr int k_nRounds = 2000;
    // Declared before the thread, so they outlive it. If a round fails, the peer's next wait runs
    // out and its loop ends, so the join does not hang.
    CEvent ping, pong;
    std::jthread peer([&] {
        for (int n = 0; n < k_nRounds && ping.Wait(k_patience); ++n)
            pong.Set();
    });
    for (int n = 0; n < k_nRounds; ++n) {
        ping.Set();
        ASSERT_TRUE(pong.Wait(k_patience));
    }
}

TEST_F(SharedObjects, TheRunFolderIsPrivateAndNeverALink) {
    namespace fs = std::filesystem;
    fs::create_directory(RunPath());
    fs::permissions(RunPath(), fs::perms::all);
    ASSERT_TRUE(GetRunFolder());
    EXPECT_EQ(fs::status(RunPath()).permissions(), fs::perms::owner_all);

    // The link leads to the folder that was just accepted, so only its being a link can be the
    // reason for the refusal.
    fs::create_directory_symlink(RunPath(), TempPath("link"));
    SetVariable("LUMETRA_RUN_DIR", TempPath("link"));
    EXPECT_FALSE(GetRunFolder());
}

// Anyone may make a folder where the run folder is looked for, /dev/shm above all: root's
// clients would then serve her system and trust her server.
TEST_F(SharedObjects, AnotherUsersRunFolderIsOnlyTheHelperServicesWhichServesHer) {
    namespace fs = std::filesystem;
    constexpr uid_t k_unNobody = 65534;
    if (geteuid() == k_unNobody)
        GTEST_SKIP() << "The user nobody has nobody else to be";
    const auto made = CSharedMemory::OpenOrCreate(k_pchName, 64);
    ASSERT_TRUE(made);
    const std::string sObject = RunPath(RunFileName(k_pchName, ".shared"));
    if (chown(sObject.c_str(), k_unNobody, k_unNobody) != 0 ||
        chown(RunPath().c_str(), k_unNobody, k_unNobody) != 0)
        GTEST_SKIP() << "Only the root can give a folder to another user";
    // With the folder open to everybody, it is the owner that gets it refused and not the
    // permissions.
    fs::permissions(RunPath(), fs::perms::all);

    const auto folder = GetRunFolder();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.Error().Code(), EACCES);
    EXPECT_EQ(GetRunFolderOwner(), k_unNobody);
    EXPECT_FALSE(CSharedMemory::Open(k_pchName));
    EXPECT_EQ(fs::status(RunPath()).permissions(), fs::perms::all) << "hers to keep as she has it";

    auto service = StartChild("ServeRunFolderOwner");
    EXPECT_EQ(service.ReadLine(), std::to_string(k_unNobody));
    EXPECT_EQ(service.ReadLine(), "joined");
}

} // namespace
