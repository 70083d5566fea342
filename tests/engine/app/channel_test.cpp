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
