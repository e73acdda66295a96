#include "os/library.h"
#include "support/privatesystem.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <atomic>
#include <thread>

using namespace support;

namespace {

struct Score_t {
    static constexpr SharedBlockInfo_t k_info{"Score", "ScoreMutex"};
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
    EXPECT_FALSE(WaitFor([&] { return bTaken.load(); }, 300ms));
    other.Release();
    waiter.join();
    EXPECT_TRUE(bGotTheBlock);
}

} // namespace
