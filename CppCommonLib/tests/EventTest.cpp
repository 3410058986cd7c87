/*
 * Exercises CEvent in its two modes: a manual-reset event stays signalled until Reset, and an
 * auto-reset event is consumed by the first successful Wait. Other tests cover a Set from another
 * thread, a stress count across four waiters, and timeouts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Event.h"

using ccm_util::CEvent;

// Wait(0) only polls. The second manual Wait(0) still succeeds because nothing resets it, while
// the auto-reset event fails its second poll.
TEST(EventTest, ManualResetStaysSignalledAutoResetReleasesOnce) {
    CEvent manual(true);
    CEvent automatic(false);
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    manual.Set();
    automatic.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));
}

TEST(EventTest, WaitWakesWhenAnotherThreadSets) {
    CEvent event(false);
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(CEvent::kInfinite));
    setter.join();
}

// The count of 4000 proves that no Set merged with another and that no signal released two
// waiters.
TEST(EventTest, EverySetReleasesExactlyOneAutoResetWaiterAndTimeoutsHold) {
    // Four threads take 4,000 signals between them: none is lost and none taken twice.
    CEvent event(false);
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // The short 5 ms waits let every thread notice done and leave once the last signal is
            // taken.
            while (!done.load())
                if (event.Wait(5)) taken.fetch_add(1);
        });
    // Each Set is followed by a spin until IsSet turns false, that is, until some waiter has
    // consumed it, so at most one signal is outstanding at any time.
    for (int i = 0; i < 4000; ++i) {
        event.Set();
        while (event.IsSet()) std::this_thread::yield();  // one signal at a time
    }
    done = true;
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(taken.load(), 4000);

    // A manual-reset event releases every waiter; an unset one times out.
    CEvent gate(true);
    std::vector<std::thread> passers;
    std::atomic<int> passed{0};
    for (int i = 0; i < 3; ++i)
        passers.emplace_back([&] { passed += gate.Wait(CEvent::kInfinite) ? 1 : 0; });
    gate.Set();
    for (std::thread& t : passers) t.join();
    EXPECT_EQ(passed.load(), 3);
    const auto start = std::chrono::steady_clock::now();
    // A Wait that times out must not return before the requested 30 ms; the next line checks the
    // elapsed time against that bound.
    EXPECT_FALSE(CEvent(false).Wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}
