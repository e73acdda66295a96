/*
 * Checks that an event wakes the threads waiting on it, by signalling it at known moments and
 * counting how many waits return true. IsAsleep reads a thread's state from /proc, and CWaiters
 * uses it to hold a test back until its whole group sleeps. Without that step a Set could come
 * before the waits, and the test would not show that sleepers are woken.
 */
#include "os/event.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace os;
using namespace support;

namespace {

/// True once the thread blocks in the kernel. The threads here block nowhere but in their wait.
bool IsAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string sLine;
    std::getline(stat, sLine);
    // A thread's name may itself hold spaces or parentheses, so the state is sought after the last
    // one: in "12 (a) b) S 1" that leaves " S ".
    const size_t unNameEnd = sLine.rfind(')');
    // A thread that has ended gives an empty line, which counts as not asleep.
    return unNameEnd != std::string::npos && sLine.substr(unNameEnd + 1, 3) == " S ";
}

/// Threads that each wait once on an event, and what their waits returned.
class CWaiters {
public:
    // The ids get their full number at once, since atomics cannot be moved and the threads write
    // to them by index.
    CWaiters(CEvent& event, int nCount, Duration timeout = k_patience) : m_tids(nCount) {
        for (int n = 0; n < nCount; ++n) {
            m_threads.emplace_back([this, &event, n, timeout] {
                m_tids[n] = gettid();
                m_nReleased += event.Wait(timeout);
            });
        }
    }

    [[nodiscard]] bool WaitUntilAsleep() {
        return WaitFor([&] {
            for (const std::atomic<pid_t>& tid : m_tids) {
                // An id of zero means that the thread has not run yet.
                if (tid == 0 || !IsAsleep(tid))
                    return false;
            }
            return true;
        });
    }

    int Join() {
        // Destroying a jthread joins it, so the count is final when it is read.
        m_threads.clear();
        return m_nReleased;
    }

private:
    std::vector<std::atomic<pid_t>> m_tids;
    std::atomic<int> m_nReleased = 0;
    // Declared last and so destroyed first: the threads end before the ids and the count that they
    // write to.
    std::vector<std::jthread> m_threads;
};

enum class EOrder { SetFirst, SetWhileAsleep, SetWhileArriving };

// The waiter frees the event as soon as its wait returns, so a Set that touches the event after
// releasing it is an access to freed memory, which the sanitizer builds report.
TEST(Event, AWaiterMayDestroyItOnceReleased) {
    // Races are many and cheap; a sleeper takes a while to settle.
    constexpr struct {
        EOrder eOrder;
        int nRounds;
    } k_orders[] = {
        {EOrder::SetFirst, 50}, {EOrder::SetWhileAsleep, 20}, {EOrder::SetWhileArriving, 500}};
    for (const EReset eReset : {EReset::Auto, EReset::Manual}) {
        for (const auto [eOrder, nRounds] : k_orders) {
            SCOPED_TRACE(testing::Message()
                         << "reset " << int(eReset) << ", order " << int(eOrder));
            for (int nRound = 0; nRound < nRounds; ++nRound) {
                CEvent* pEvent = new CEvent(eReset);
                if (eOrder == EOrder::SetFirst)
                    pEvent->Set();
                std::atomic<pid_t> waiterTid = 0;
                std::atomic<bool> bReleased = false;
                std::jthread waiter([&, pEvent] {
                    waiterTid = gettid();
                    bReleased = pEvent->Wait(k_patience);
                    delete pEvent;
                });
                if (eOrder == EOrder::SetWhileAsleep) {
                    ASSERT_TRUE(WaitFor([&] { return waiterTid != 0 && IsAsleep(waiterTid); }));
                }
                // The waiter may delete the event during this call, so nothing here touches it
                // afterwards.
                if (eOrder != EOrder::SetFirst)
                    pEvent->Set();
                waiter.join();
                ASSERT_TRUE(bReleased) << "round " << nRound;
            }
        }
    }
}

TEST(Event, EachAutomaticSetReleasesOneSleeperAndThenStands) {
    constexpr int k_nSleepers = 4;
    CEvent event;
    CWaiters waiters(event, k_nSleepers);
    ASSERT_TRUE(waiters.WaitUntilAsleep());
    // Five Sets for four sleepers: the fifth finds nobody waiting and stands until the first Wait
    // below takes it, which leaves nothing for the second.
    for (int n = 0; n <= k_nSleepers; ++n)
        event.Set();
    EXPECT_EQ(waiters.Join(), k_nSleepers);
    EXPECT_TRUE(event.Wait(0s));
    EXPECT_FALSE(event.Wait(0s));
}

TEST(Event, AManualSetReleasesEverySleeperEvenWhenAResetFollows) {
    constexpr int k_nSleepers = 4;
    CEvent event(EReset::Manual);
    CWaiters waiters(event, k_nSleepers);
    ASSERT_TRUE(waiters.WaitUntilAsleep());
    event.Set();
    // The sleepers may not have run since the Set, yet each wait must still return true.
    event.Reset();
    EXPECT_EQ(waiters.Join(), k_nSleepers);
    EXPECT_FALSE(event.Wait(0s));
}

TEST(Event, AWaitThatTimesOutLeavesNoTrace) {
    for (const EReset eReset : {EReset::Auto, EReset::Manual}) {
        SCOPED_TRACE(int(eReset));
        CEvent event(eReset);
        CWaiters waiters(event, 2, 5ms);
        EXPECT_FALSE(event.Wait(5ms));
        EXPECT_EQ(waiters.Join(), 0);
        // Two Sets do not add up: an automatic event lets one Wait through and the next times out,
        // while a manual one stays set until its Reset.
        event.Set();
        event.Set();
        EXPECT_TRUE(event.Wait(0s));
        EXPECT_EQ(event.Wait(1ms), eReset == EReset::Manual);
        event.Reset();
        EXPECT_FALSE(event.Wait(0s));
    }
}

} // namespace
