/*
 * Drives the worker that keeps the store client's API initialised, and the persona name read
 * through it, against a simulated client. The fixture describes that client in a JSON file, which
 * tests rewrite to start it, stop it, make it fail or sign users in, and the requests it receives
 * are read back from a text file. Some tests start the worker's thread and poll for results; the
 * others call RunFrame themselves, so that they can count single frames.
 */
#include "vrcommon/store/quarnworker.h"

#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/store/quarninfo.h"
#include "vrcommon/store/quarnprivate.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/thread.h"

#include <atomic>
#include <sys/stat.h>

using namespace support;

namespace {

constexpr uint64_t UserId(uint64_t ulUniverse, uint64_t ulType, uint64_t ulInstance,
                          uint64_t ulAccount) {
    // The fields are not masked, so an instance of more than 20 bits would run into the type.
    // UserId(1, 1, 1, 7) gives 0x0110000100000007.
    return ulUniverse << 56 | ulType << 52 | ulInstance << 32 | ulAccount;
}

constexpr uint64_t k_ulAda = UserId(1, 1, 1, 7);
constexpr uint64_t k_ulBob = UserId(1, 1, 1, 8);

// The counters are atomic because the worker's thread raises them while the test's thread reads
// them.
struct COwner final : IQuarnWorkerThreadCallback {
    void RunQuarnFrame() override { ++nFrames; }
    void OnQuarnShutdown() override { ++nShutdowns; }

    std::atomic<int> nFrames = 0;
    std::atomic<int> nShutdowns = 0;
};

class Store : public PrivateSystem {
protected:
    Store() {
        // The variable has to be set before a test creates its worker, which is why this is done
        // in the constructor.
        SetVariable("QUARN_STORE_DIR", TempPath("store"));
        Set("running", true);
    }

    void Set(const char* pchKey, const Json::Value& value) {
        // m_client keeps what was set before, and the whole of it is written each time, so a
        // change to one key leaves the others in force.
        m_client[pchKey] = value;
        ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), m_client));
    }

    void Name(uint64_t ulUserId, const std::string& sName) {
        // Starts from the users already there, so that naming one does not drop another.
        Json::Value users = m_client["users"];
        users[std::to_string(ulUserId)] = sName;
        Set("users", users);
    }

    void SignIn(uint64_t ulUserId, const std::string& sName) {
        // The name is written before the id, so the client does not show the new user signed in
        // without a name.
        Name(ulUserId, sName);
        Set("userId", std::to_string(ulUserId));
    }

    std::string Requests() { return ReadFile(TempPath("store/requests.txt")); }

    /// Runs frames until the API is initialised, and returns how long it is since nStartTicks.
    os::Duration TimeToInit(CQuarnWorker& worker, int64_t nStartTicks) {
        EXPECT_TRUE(WaitFor([&] {
            worker.RunFrame();
            return worker.IsInitialized();
        }));
        return os::Duration(os::GetTicks() - nStartTicks);
    }

    Json::Value m_client;
    COwner m_owner;
    CLogCapture m_log;
};

TEST_F(Store, TheOwnerGetsFramesWithoutAStoreClient) {
    SetVariable("QUARN_STORE_DIR", std::nullopt);
    CQuarnWorker worker(&m_owner);
    worker.Start();
    EXPECT_TRUE(WaitFor([&] { return m_owner.nFrames >= 2; }));
    EXPECT_FALSE(worker.IsInitialized());
}

TEST_F(Store, TheThreadFollowsTheStoreClientAndShutsDownAtItsEnd) {
    CQuarnWorker worker(&m_owner);
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return worker.IsInitialized(); }));
    Set("running", false);
    ASSERT_TRUE(WaitFor([&] { return m_owner.nShutdowns == 1; }));
    Set("running", true);
    ASSERT_TRUE(WaitFor([&] { return worker.IsInitialized(); }));
    worker.Stop();
    // One shutdown came from the client's end and one from Stop. There is no waiting here, so Stop
    // may return only after the shutdown is done.
    EXPECT_EQ(m_owner.nShutdowns, 2);
    EXPECT_EQ(QuarnLumetraPrivate(), nullptr);
    EXPECT_EQ(QuarnUser(), nullptr);
}

TEST_F(Store, AStoreClientThatHasJustStartedGetsHalfASecond) {
    // The worker is created while the client is off and so sees it start. A client that was
    // running all along is initialised in the first frame, as the test of shutdown notices shows.
    Set("running", false);
    CQuarnWorker worker(nullptr);
    Set("running", true);
    EXPECT_GE(TimeToInit(worker, os::GetTicks()), 500ms);
}

TEST_F(Store, AFailedInitIsLoggedAndTriedAgainLater) {
    Set("initError", 3);
    Set("forcedAppId", 42);
    CQuarnWorker worker(nullptr);
    // Taken before the failing frame, so the time measured cannot come out shorter than the pause
    // between the two attempts.
    const int64_t nStartTicks = os::GetTicks();
    worker.RunFrame();
    EXPECT_TRUE(m_log.Contains("[Quarn] QuarnAPI_InitEx failed w/ 3: The store client refused"));
    Set("initError", 0);
    EXPECT_GE(TimeToInit(worker, nStartTicks), 500ms);
    // A different app id is only logged: the worker has reached the initialised state all the
    // same.
    EXPECT_TRUE(m_log.Contains("[Quarn] QuarnAppID mismatch: got 42, expected"));
}

TEST_F(Store, AShutdownNoticeCostsOneFrameAndDisablingAllOfThem) {
    CQuarnWorker worker(&m_owner);
    const auto RunFrames = [&] {
        std::string sStates;
        for (int nFrame = 0; nFrame < 3; ++nFrame) {
            worker.RunFrame();
            sStates += worker.IsInitialized() ? '+' : '-';
        }
        return sStates;
    };
    EXPECT_EQ(RunFrames(), "+++");
    Set("restarts", 1);
    // After the restart the first frame still ends initialised, the second is lost and the third
    // has the API back.
    EXPECT_EQ(RunFrames(), "+-+");
    worker.SetDisabled(true);
    EXPECT_EQ(RunFrames(), "---");
    // One shutdown is for the restart and one for the disabling; the frames that stay disabled add
    // none.
    EXPECT_EQ(m_owner.nShutdowns, 2);
}

TEST_F(Store, AThreadThatHangsOutlivesItsWorkerSafely) {
    std::atomic<ThreadId_t> unHungThread = 0;
    CThreadEvent release;
    // Runs on the worker's thread and blocks it in the middle of a frame. The stored thread id
    // tells the test that the thread has arrived there.
    const CQuarnCallback<QuarnPersonaChanged_t> hang([&](const auto&) {
        unHungThread = ThreadGetCurrentId();
        release.Wait();
    });
    auto pWorker = std::make_unique<CQuarnWorker>(&m_owner);
    pWorker->Start();
    ASSERT_TRUE(WaitFor([&] { return pWorker->IsInitialized(); }));
    Name(k_ulAda, "Ada");
    ASSERT_TRUE(WaitFor([&] { return unHungThread != 0; }));

    // Destroying the worker must return although its thread is still blocked, and must leave the
    // API up, since the thread is still inside a callback of it.
    pWorker.reset();
    EXPECT_NE(QuarnUser(), nullptr) << "the API was shut down under the thread";
    const int nFrames = m_owner.nFrames;
    release.Set();
    // Linux lists each live thread of the process in this directory, so the missing entry shows
    // that the thread has ended. Only then may the callback's captured locals go out of scope.
    ASSERT_TRUE(
        WaitFor([&] { return !FileExists("/proc/self/task/" + std::to_string(unHungThread)); }));
    // The thread shut the API down itself on its way out, but without another call to the owner,
    // which it may no longer assume to exist.
    EXPECT_EQ(QuarnUser(), nullptr);
    EXPECT_EQ(m_owner.nFrames, nFrames);
    EXPECT_EQ(m_owner.nShutdowns, 0);
}

TEST_F(Store, ThePersonaNameFollowsItsOwnUserOnly) {
    SignIn(k_ulAda, "Ada");
    CQuarnWorker worker(nullptr);
    CQuarnInfo info(&worker);
    const auto NameAfterFrame = [&] {
        worker.RunFrame();
        info.RunQuarnFrame();
        return info.GetPersonaName();
    };
    EXPECT_EQ(NameAfterFrame(), "Ada");
    Name(k_ulAda, std::string(200, 'a'));
    // Of the 200 characters 127 are kept.
    EXPECT_EQ(NameAfterFrame(), std::string(127, 'a'));
    SignIn(k_ulBob, "Bob");
    // The info stays with the user it first found, so another user signing in changes nothing.
    EXPECT_EQ(NameAfterFrame(), std::string(127, 'a'));
}

TEST_F(Store, TheUserIsAskedForAgainUntilItsIdIsValid) {
    // Account 0 is refused for types 1 and 3 but accepted for type 10, and type 7 is accepted with
    // instance 0 but not with instance 1.
    const std::pair<uint64_t, bool> cases[] = {
        {UserId(4, 1, 1, 7), true},  {UserId(5, 1, 1, 7), false},  {UserId(0, 1, 1, 7), false},
        {UserId(1, 1, 0, 7), false}, {UserId(1, 1, 1, 0), false},  {UserId(1, 3, 5, 7), true},
        {UserId(1, 3, 5, 0), false}, {UserId(1, 7, 0, 7), true},   {UserId(1, 7, 1, 7), false},
        {UserId(1, 10, 0, 0), true}, {UserId(1, 11, 0, 7), false}, {UserId(1, 0, 1, 7), false},
    };
    CQuarnWorker worker(nullptr);
    worker.RunFrame();
    // A valid id is kept, so the name stays "first" when Bob signs in. An invalid one makes the
    // info ask again in its next frame, which then finds Bob and "second".
    for (const auto& [ulUserId, bValid] : cases) {
        CQuarnInfo info(&worker);
        SignIn(ulUserId, "first");
        info.RunQuarnFrame();
        SignIn(k_ulBob, "second");
        info.RunQuarnFrame();
        EXPECT_EQ(info.GetPersonaName(), bValid ? "first" : "second") << std::hex << ulUserId;
    }
}

TEST_F(Store, PrivateRequestsReachAStoreClientThatOffersThem) {
    Set("connectionToken", "key");
    CQuarnWorker worker(nullptr);
    worker.RunFrame();
    EXPECT_TRUE(QuarnLumetraPrivate()->StartMenuShell());
    // Only the first 3 characters count, which are the client's token "key"; reading on to the
    // terminator would not match.
    QuarnLumetraPrivate()->VRConnectionReady("key and more", 3);
    EXPECT_TRUE(QuarnLumetraPrivate()->VRTransitionInvite(9));
    EXPECT_EQ(Requests(), "StartMenuShell\nVRConnectionReady accepted\nVRTransitionInvite 9\n");
}

TEST_F(Store, AnOlderStoreClientIsReachedByOlderMeans) {
    Set("withoutInterfaces",
        StringsToJson(std::vector<std::string>{IQuarnLumetraPrivate001::k_szVersion,
                                               IQuarnLumetraPrivate002::k_szVersion}));
    WriteFile(TempPath("xdg-open"), "#!/bin/sh\nprintf '[%s]' \"$@\" > " + TempPath("opened"));
    chmod(TempPath("xdg-open").c_str(), 0700);
    SetVariable("PATH", TempPath());

    CQuarnWorker worker(nullptr);
    worker.RunFrame();
    EXPECT_TRUE(QuarnLumetraPrivate()->StartMenuShell());
    EXPECT_FALSE(QuarnLumetraPrivate()->VRTransitionInvite(9));
    EXPECT_EQ(Requests(), "ShowDashboardInHeadset\n");

    // Quotes, spaces, a command substitution and a percent sign must all arrive unchanged in one
    // argument, so no shell may interpret the link on its way.
    const std::string sToken = "secret \"a b\"; $(c)&d=%20";
    QuarnLumetraPrivate()->VRConnectionReady(sToken.data(), sToken.size());
    EXPECT_TRUE(WaitFor([&] {
        return ReadFile(TempPath("opened")) == "[quarn://vr_connection_ready/" + sToken + "]";
    }));
    EXPECT_FALSE(m_log.Contains("secret"));
}

} // namespace
