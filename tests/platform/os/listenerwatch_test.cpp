/*
 * Checks that a watch wakes a waiter once the named listener can be connected to, and stays quiet
 * for other names and for what a killed listener left behind. Both tests make the watch before the
 * listener it is to report. Waits with k_now probe what the watch has seen so far, and waits with
 * k_patience leave a thread or a child process time to start listening.
 */
#include "os/socket.h"

#include "support/privatesystem.h"

#include <thread>

using namespace os;
using namespace support;
using namespace std::chrono_literals;

namespace {

using ListenerWatch = PrivateSystem;

CHILD_PROCESS(ListenUntilKilled) {
    auto listener = CLocalListener::Listen(arguments.at(0));
    TellParent(listener ? "listening" : "refused");
    HearParent();
    return 0;
}

/// A deadline that has passed already: the watch answers from what it has seen, without waiting.
const CDeadline k_now{0ms};

TEST_F(ListenerWatch, WakesForTheNameOnceItsListenerAcceptsAndNotForOthers) {
    CListenerWatch watch;
    EXPECT_FALSE(watch.WaitForListener("pipe", k_now));

    auto other = CLocalListener::Listen("other pipe");
    ASSERT_TRUE(other);
    // The appearance of "other pipe" is passed over here but not used up: the last wait of this
    // test still gets it.
    EXPECT_FALSE(watch.WaitForListener("pipe", k_now));

    std::optional<CResult<CLocalListener>> listener;
    std::jthread server([&] { listener.emplace(CLocalListener::Listen("pipe")); });
    ASSERT_TRUE(watch.WaitForListener("pipe", k_patience));
    // Seen means accepting: the first try after the wake connects.
    EXPECT_TRUE(CLocalSocket::Connect("pipe", k_now));
    // The wake may come before Listen has returned in the thread, so the result is read only after
    // the join.
    server.join();
    EXPECT_TRUE(*listener);

    // Each appearance wakes one wait.
    EXPECT_FALSE(watch.WaitForListener("pipe", k_now));
    EXPECT_TRUE(watch.WaitForListener("other pipe", k_now));
}

TEST_F(ListenerWatch, TheFileOfAKilledListenerWakesNobodyUntilANewOneListens) {
    auto first = StartChild("ListenUntilKilled", {"pipe"});
    ASSERT_TRUE(first.WaitForLine("listening"));
    first.Kill();
    // Settles the starting state before the watch is made: nobody accepts under the name any more.
    ASSERT_TRUE(CLocalSocket::Connect("pipe", k_patience).Error().IsNotFound());

    CListenerWatch watch;
    EXPECT_FALSE(watch.WaitForListener("pipe", k_now));
    auto second = StartChild("ListenUntilKilled", {"pipe"});
    ASSERT_TRUE(watch.WaitForListener("pipe", k_patience));
    EXPECT_TRUE(CLocalSocket::Connect("pipe", k_now));
    EXPECT_TRUE(second.WaitForLine("listening"));
}

} // namespace
