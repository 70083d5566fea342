#include "engine/app/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine;

TEST(Channel, try_recv_tells_message_empty_and_closed_apart) {
    auto [tx, rx] = channel<std::string>();
    EXPECT_TRUE(rx.try_recv().is_empty());
    {
        Sender<std::string> clone = tx;
        EXPECT_TRUE(tx.send("a"));
        EXPECT_TRUE(clone.send("b"));
    }
    EXPECT_EQ(rx.try_recv().value(), "a");
    EXPECT_EQ(rx.try_recv().value(), "b");
    EXPECT_TRUE(rx.try_recv().is_empty()) << "the original sender still holds the channel open";
    { auto gone = std::move(tx); }
    EXPECT_TRUE(rx.try_recv().is_closed());
}

TEST(Channel, messages_sent_before_the_last_sender_left_are_delivered_first) {
    auto [tx, rx] = channel<int>();
    std::thread worker([t = std::move(tx)] {
        for (int i = 0; i < 100; ++i) t.send(i);
    });
    worker.join();
    std::vector<int> got;
    while (auto m = rx.recv()) got.push_back(*m);
    EXPECT_EQ(got.size(), 100u);
    EXPECT_EQ(got.back(), 99);
    EXPECT_TRUE(rx.try_recv().is_closed());
}

TEST(Channel, recv_timeout_waits_for_a_message_and_tells_a_timeout_from_a_close) {
    using namespace std::chrono_literals;
    auto [tx, rx] = channel<int>();
    EXPECT_TRUE(rx.recv_timeout(1ms).is_empty());
    std::thread late([t = tx] {
        std::this_thread::sleep_for(5ms);
        t.send(8);
    });
    auto got = rx.recv_timeout(10s);
    late.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got.value(), 8);
    { auto gone = std::move(tx); }
    EXPECT_TRUE(rx.recv_timeout(10s).is_closed()) << "a close ends the wait at once";

    auto [otx, orx] = oneshot<bool>();
    EXPECT_TRUE(orx.recv_timeout(1ms).is_empty());
    std::thread replier([t = std::move(otx)]() mutable { t.send(true); });
    EXPECT_TRUE(orx.recv_timeout(10s).has_value());
    replier.join();
}

TEST(Channel, a_send_to_a_dropped_receiver_fails_quietly) {
    auto [tx, rx] = channel<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
    EXPECT_TRUE(tx.is_closed());
}

TEST(Oneshot, reply_once_and_a_dropped_sender_counts_as_answered) {
    {
        auto [tx, rx] = oneshot<int>();
        EXPECT_TRUE(rx.try_recv().is_empty());
        EXPECT_TRUE(tx.send(5));
        auto r = rx.try_recv();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r.value(), 5);
        EXPECT_TRUE(rx.try_recv().is_closed());
    }
    {
        auto [tx, rx] = oneshot<int>();
        { auto gone = std::move(tx); }
        EXPECT_TRUE(rx.try_recv().is_closed());
        EXPECT_FALSE(rx.recv().has_value());
    }
    {
        auto [tx, rx] = oneshot<int>();
        { auto gone = std::move(rx); }
        EXPECT_FALSE(tx.send(1));
    }
    {
        auto [tx, rx] = oneshot<std::string>();
        std::thread replier([t = std::move(tx)]() mutable { t.send("done"); });
        EXPECT_EQ(rx.recv(), std::optional<std::string>("done"));
        replier.join();
    }
}

}  // namespace
