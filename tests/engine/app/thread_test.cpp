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
        auto worker = spawn_named(c.given, [t = tx] { t.send(current_thread_name()); });
        ASSERT_TRUE(worker) << worker.error;
        worker->join();
        EXPECT_EQ(rx.recv(), std::optional<std::string>(c.held));
    }
    EXPECT_EQ(os_thread_name("abcdefghijklmn\xc3\xa9xyz"), "abcdefghijklmn") << "no half character is kept";
}

TEST(WorkerThread, destruction_asks_the_thread_to_stop_and_joins) {
    std::atomic<bool> stopped{false};
    {
        auto worker = spawn_named("stopper", [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::yield();
            stopped = true;
        });
        ASSERT_TRUE(worker) << worker.error;
    }
    EXPECT_TRUE(stopped);
}

}  // namespace
