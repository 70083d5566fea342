/*
 * Checks named worker threads, the stop tokens that end them and the group that owns several of
 * them. Several tests spawn a thread that spins on `stop_requested()` and sets an atomic on its
 * way out, so a value read right after a destructor or an assignment shows that the thread was
 * both asked to stop and joined. Those atomics are declared before the threads that write them and
 * so outlive them.
 */
#include "engine/app/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/app/channel.hpp"

namespace {

using namespace engine;

TEST(WorkerThread, names_longer_than_fifteen_bytes_are_cut_not_refused) {
    struct Case {
        const char* given;
        const char* held;
    };
    const Case cases[] = {
        {"worker-tray", "worker-tray"},
        {"worker-procwatch", "worker-procwatc"},
        {"exactly-15-byte", "exactly-15-byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(os_thread_name(c.given), c.held);
        auto [tx, rx] = channel<std::string>();
        // The thread reports its own name through a channel, so the cut is checked on a running
        // thread as well as in `os_thread_name`.
        auto worker = spawn_named(c.given, [t = tx] { t.send(current_thread_name()); });
        ASSERT_TRUE(worker) << worker.error();
        worker->join();
        EXPECT_EQ(rx.recv(), std::optional<std::string>(c.held));
    }
    // The two-byte character sits at bytes 15 and 16; a plain cut at 15 would keep its first half,
    // so the name ends after 14 bytes.
    EXPECT_EQ(os_thread_name("abcdefghijklmn\xc3\xa9xyz"), "abcdefghijklmn") << "no half character is kept";
}

TEST(WorkerThread, destruction_asks_the_thread_to_stop_and_joins) {
    std::atomic<bool> stopped{false};
    {
        // The loop has no other exit, so a destructor that joined without asking would hang this
        // test.
        auto worker = spawn_named("stopper", [&](engine::StopToken stop) {
            while (!stop.stop_requested()) std::this_thread::yield();
            stopped = true;
        });
        ASSERT_TRUE(worker) << worker.error();
    }
    EXPECT_TRUE(stopped);
}

TEST(StopSource, every_token_sees_the_request_and_a_default_token_is_never_asked) {
    StopSource source;
    const StopToken before = source.get_token();
    EXPECT_FALSE(before.stop_requested());
    EXPECT_FALSE(source.stop_requested());
    source.request_stop();
    source.request_stop();  // asking twice is asking once
    EXPECT_TRUE(before.stop_requested()) << "a token taken before the request";
    EXPECT_TRUE(source.get_token().stop_requested()) << "a token taken after it";
    EXPECT_TRUE(source.stop_requested());
    EXPECT_FALSE(StopToken{}.stop_requested());

    StopSource moved_from;
    const StopToken kept = moved_from.get_token();
    StopSource owner = std::move(moved_from);
    moved_from.request_stop();  // a moved-from source asks nothing
    EXPECT_FALSE(kept.stop_requested());
    owner.request_stop();
    EXPECT_TRUE(kept.stop_requested()) << "the tokens follow the state to its new owner";
}

TEST(WorkerThread, assigning_over_a_running_thread_stops_and_joins_it_first) {
    std::atomic<bool> first_stopped{false};
    auto first = spawn_named("first", [&](StopToken stop) {
        while (!stop.stop_requested()) std::this_thread::yield();
        first_stopped = true;
    });
    ASSERT_TRUE(first) << first.error();
    WorkerThread held = std::move(*first);
    auto second = spawn_named("second", [] {});
    ASSERT_TRUE(second) << second.error();
    // The old thread is still spinning at this point, so the assignment has to ask it to stop
    // before it can join it.
    held = std::move(*second);
    EXPECT_TRUE(first_stopped) << "the first thread was joined before the second took its place";
    held.join();
    EXPECT_TRUE(held.finished());
}

TEST(WorkerGroup, joins_finished_threads_as_new_ones_come_and_stops_the_rest_when_it_goes) {
    std::atomic<int> stopped{0};
    {
        WorkerGroup group;
        for (int i = 0; i < 3; ++i) {
            auto done = spawn_named("quick", [] {});
            ASSERT_TRUE(done) << done.error();
            done->join();  // finished before it is handed over
            group.add(std::move(*done));
        }
        // Letting go happens in `add`, not when a thread ends: each of the three calls drops the
        // finished thread before it and keeps its own, so one is left.
        EXPECT_EQ(group.size(), 1u) << "the finished threads were let go as the next came";
        for (int i = 0; i < 2; ++i) {
            auto waiting = spawn_named("waiting", [&](engine::StopToken stop) {
                while (!stop.stop_requested()) std::this_thread::yield();
                ++stopped;
            });
            ASSERT_TRUE(waiting) << waiting.error();
            group.add(std::move(*waiting));
        }
        EXPECT_EQ(group.size(), 2u) << "the last quick thread went too; the waiting ones stay";
    }
    EXPECT_EQ(stopped.load(), 2) << "the group stopped and joined the threads still running";
}

}  // namespace
