#include "generated_proto/vr_device_messages.pb.h"
#include "os/library.h"
#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace support;

namespace {

constexpr std::chrono::milliseconds k_halfTheStallTime{CVRIPCSharedState::k_unStallTimeoutMs / 2};

struct Score_t {
    static constexpr SharedBlockInfo_t k_info{"Score", "ScoreMutex"};
    uint32_t unValue;
};

struct Round_t {
    static constexpr SharedBlockInfo_t k_info{"Round", "RoundMutex"};
    uint32_t unValue;
};

/// Another copy of the code of shared blocks in this process, with statics of its own, as the
/// client library is in the compositor.
class CAnotherCopy {
public:
    CAnotherCopy() {
        if (!m_library || !m_library->Bind("HoldBlockThroughThisCopy", m_pfnHold) ||
            !m_library->Bind("ReleaseBlockThroughThisCopy", m_pfnRelease))
            throw std::runtime_error("Cannot load " SHARED_BLOCK_COPY_PATH);
    }

    bool Hold(uint32_t unValue) const {
        return m_pfnHold(Score_t::k_info.sName.data(), Score_t::k_info.sMutexName.data(), unValue);
    }
    void Release() const { m_pfnRelease(); }

private:
    std::optional<os::CLibrary> m_library = os::CLibrary::Load(SHARED_BLOCK_COPY_PATH);
    bool (*m_pfnHold)(const char*, const char*, uint32_t) = nullptr;
    void (*m_pfnRelease)() = nullptr;
};

class SharedBlockInTwoCopies : public PrivateSystem {
protected:
    void SetUp() override { ASSERT_TRUE(InitSharedResourceNamespace()); }
    void TearDown() override { ShutdownSharedResourceNamespace(); }
};

// A copy made beside a hold of this process could tear, whichever copy of the library the holder
// went through.
TEST_F(SharedBlockInTwoCopies, OnceStalledATakeStillWaitsForAHolderInTheOtherCopy) {
    CSharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    const CAnotherCopy other;
    ASSERT_TRUE(other.Hold(5));
    // Held past the stall time, the block looks stalled to another thread.
    std::thread([&] { EXPECT_NE(score.Lock().Get(), score.GetUnlocked()); }).join();

    std::atomic<bool> bTaken = false, bGotTheBlock = false;
    std::jthread waiter([&] {
        const auto taken = score.Lock();
        bGotTheBlock = taken.Get() == score.GetUnlocked() && taken->unValue == 5;
        bTaken = true;
    });
    // A copy would come at once.
    EXPECT_FALSE(WaitFor([&] { return bTaken.load(); }, k_halfTheStallTime));
    other.Release();
    waiter.join();
    EXPECT_TRUE(bGotTheBlock);
}

/// Holds both blocks, as a process stopped in the middle of its work would, until it is killed.
CHILD_PROCESS(HoldScoreAndRound) {
    CSharedBlock<Score_t> score;
    CSharedBlock<Round_t> round;
    if (!score.Init() || !round.Init())
        return 1;
    const auto scoreLock = score.Lock();
    const auto roundLock = round.Lock();
    TellParent("held");
    for (;;)
        pause();
}

class SharedBlockServer : public PrivateSystem {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitSharedResourceNamespace());
        ASSERT_TRUE(m_score.Init() && m_round.Init());
    }
    void TearDown() override { ShutdownSharedResourceNamespace(); }

public:
    /// Answers with the sum of the two blocks, each read under its lock.
    bool OnDebugRequest(PipeClient_t&, const CVRMsg_DriverDebugRequest&,
                        CVRMsg_DriverDebugResponse& response) const {
        const uint32_t unScore = m_score.Lock()->unValue;
        const uint32_t unRound = m_round.Lock()->unValue;
        response.set_response(std::to_string(unScore + unRound));
        return true;
    }

protected:
    CSharedBlock<Score_t> m_score;
    CSharedBlock<Round_t> m_round;
};

// Each block first waits out its stall, within the handler: both must fit in the client's wait.
TEST_F(SharedBlockServer, ARequestWhoseHandlerMeetsBlocksThatAStoppedProcessHoldsIsAnswered) {
    m_score.Lock()->unValue = 2;
    m_round.Lock()->unValue = 3;
    const CPipeServer server(k_pchServerPipeName, [&](CConnectionThread& connection) {
        connection.RegisterHandler<VRMsg_DriverDebugRequest>(*this,
                                                             &SharedBlockServer::OnDebugRequest);
    });
    CIPCPipe pipe;
    ASSERT_TRUE(pipe.Connect(k_pchServerPipeName));

    CChildProcess holder = StartChild("HoldScoreAndRound");
    ASSERT_EQ(holder.ReadLine(), "held");
    holder.Signal(os::ESignal::Stop);
    for (int nRequest = 0; nRequest < 2; ++nRequest) {
        const auto response =
            SendRequest<VRMsg_DriverDebugRequest>(pipe, {}, k_unClientRequestTimeoutMs);
        ASSERT_TRUE(response) << nRequest;
        EXPECT_EQ(response->response(), "5");
    }
}

} // namespace
