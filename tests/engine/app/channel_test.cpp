/*
 * Checks the two kinds of channel that carry messages between threads: one with many senders and a
 * stream of messages, and a oneshot for a single reply. The central rule is that a channel closes
 * when its last sender is gone, and that a receiver gets all waiting messages before it hears of
 * the close. To drop an end at a chosen moment, the tests move it into a local that dies at once.
 * Other tests cover racing producers, wake-up calls, and ends that are moved or replaced by
 * assignment.
 */
#include "engine/app/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine;

TEST(Channel, try_recv_tells_message_empty_and_closed_apart) {
    auto [tx, rx] = channel<std::string>();
    EXPECT_TRUE(rx.try_recv().is_empty());
    {
        // The copy dies at the end of this block. Its message stays queued, and the channel stays
        // open because tx is still there.
        Sender<std::string> clone = tx;
        EXPECT_TRUE(tx.send("a"));
        EXPECT_TRUE(clone.send("b"));
    }
    EXPECT_EQ(rx.try_recv().value(), "a");
    EXPECT_EQ(rx.try_recv().value(), "b");
    EXPECT_TRUE(rx.try_recv().is_empty()) << "the original sender still holds the channel open";
    { auto gone = std::move(tx); }
    // The queue was already empty, so losing the last sender turns the answer from empty into
    // closed.
    EXPECT_TRUE(rx.try_recv().is_closed());
}

TEST(Channel, messages_sent_before_the_last_sender_left_are_delivered_first) {
    auto [tx, rx] = channel<int>();
    // The sender is moved into the thread's function and not copied, so the channel closes when
    // the thread is done and the recv loop below can end.
    std::thread worker([t = std::move(tx)] {
        for (int i = 0; i < 100; ++i) t.send(i);
    });
    worker.join();
    std::vector<int> got;
    while (auto m = rx.recv()) got.push_back(*m);
    // The worker has been joined before the first receive, so all 100 messages, 0 to 99, were
    // waiting in a channel without a sender.
    EXPECT_EQ(got.size(), 100u);
    EXPECT_EQ(got.back(), 99);
    EXPECT_TRUE(rx.try_recv().is_closed());
}

TEST(Channel, recv_timeout_waits_for_a_message_and_tells_a_timeout_from_a_close) {
    using namespace std::chrono_literals;
    auto [tx, rx] = channel<int>();
    EXPECT_TRUE(rx.recv_timeout(1ms).is_empty());
    // The thread works with a copy. The original sender keeps the channel open after the thread
    // ends, which the close check further down relies on.
    std::thread late([t = tx] {
        std::this_thread::sleep_for(5ms);
        t.send(8);
    });
    // The limit is far longer than the 5 ms delay, so a slow machine does not turn this into a
    // timeout; the wait ends as soon as the message arrives.
    auto got = rx.recv_timeout(10s);
    late.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got.value(), 8);
    { auto gone = std::move(tx); }
    EXPECT_TRUE(rx.recv_timeout(10s).is_closed()) << "a close ends the wait at once";

    auto [otx, orx] = oneshot<bool>();
    EXPECT_TRUE(orx.recv_timeout(1ms).is_empty());
    // Sending on a oneshot modifies the sender, so the lambda holding it has to be mutable.
    std::thread replier([t = std::move(otx)]() mutable { t.send(true); });
    EXPECT_TRUE(orx.recv_timeout(10s).has_value());
    replier.join();
}

TEST(Channel, a_send_to_a_dropped_receiver_fails_quietly) {
    auto [tx, rx] = channel<int>();
    { auto gone = std::move(rx); }
    // A failed send is reported through the return value, so a worker may outlive its receiver
    // without special care.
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
        // The single reply has been taken and no other can follow, so the channel reads as closed
        // and not as empty.
        EXPECT_TRUE(rx.try_recv().is_closed());
    }
    {
        auto [tx, rx] = oneshot<int>();
        { auto gone = std::move(tx); }
        EXPECT_TRUE(rx.try_recv().is_closed());
        // With the sender gone there is nothing to wait for: recv comes back without a value and
        // does not block.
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

TEST(Channel, messages_of_racing_producers_arrive_exactly_once_and_in_each_producers_order) {
    constexpr int kProducers = 8;
    constexpr int kEach = 2000;
    // The pair identifies a message completely, so the consumer can check the order of each
    // producer on its own; the order between producers is left open.
    struct Message {
        int producer;
        int seq;
    };
    auto [tx, rx] = channel<Message>();
    // Holds the producers back until all of them exist, so that their sends really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // Each thread owns a copy of the sender and refers to the go flag on this stack, which is
        // fine because the threads are joined before the test ends.
        producers.emplace_back([p, &go, t = tx] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(t.send(Message{p, i}));
        });
    }
    { auto gone = std::move(tx); }  // only the producers' copies hold it open now
    go = true;
    // For each producer, the sequence number that must come next.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    // The consumer mixes the three ways to receive while the producers are still sending.
    for (int turn = 0;; ++turn) {
        std::optional<Message> m;
        // The turn picks the way to receive: 0 blocks, 1 polls, and 2 waits up to a millisecond.
        // Only a close ends the loop; an empty poll or a timeout goes on to the next turn.
        if (turn % 3 == 0) {
            m = rx.recv();
        } else {
            auto r = turn % 3 == 1 ? rx.try_recv() : rx.recv_timeout(std::chrono::milliseconds(1));
            if (r.is_closed()) break;
            if (r.has_value()) m = std::move(r.value());
            if (!m) continue;
        }
        // Only the blocking recv can get here without a message, and for it that means that the
        // channel is closed and drained.
        if (!m) break;
        EXPECT_EQ(m->seq, next[m->producer]) << "producer " << m->producer << " out of order";
        // Continues from the number that actually arrived, so one gap is reported once and not
        // again for each later message.
        next[m->producer] = m->seq + 1;
        ++received;
    }
    for (auto& t : producers) t.join();
    // 8 producers with 2000 messages each make 16000. Together with the per-producer order, this
    // rules out both losses and duplicates.
    EXPECT_EQ(received, kProducers * kEach);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kEach) << "producer " << p;
}

TEST(Channel, a_waking_receiver_is_called_for_each_send_and_the_last_sender_leaving) {
    auto [tx, rx] = channel<int>();
    auto wakes = std::make_shared<std::atomic<int>>(0);
    // The callback owns a share of the counter, so the counter lives as long as the channel may
    // still call it.
    rx.wake_with([wakes] { ++*wakes; });
    Sender<int> copy = tx;
    tx.send(1);
    copy.send(2);
    EXPECT_EQ(wakes->load(), 2);
    { auto gone = std::move(copy); }
    EXPECT_EQ(wakes->load(), 2) << "another sender still holds the channel open";
    {
        auto [tx2, rx2] = channel<int>();
        auto closed = std::make_shared<std::atomic<int>>(0);
        rx2.wake_with([closed] { ++*closed; });
        { auto gone = std::move(tx2); }
        EXPECT_EQ(closed->load(), 1) << "the close wakes the receiver too";
    }
    // Stops the calls but not the traffic: the next send still goes through, and only the counter
    // stands still at 2.
    tx.stop_wake_calls();
    tx.send(3);
    EXPECT_EQ(wakes->load(), 2) << "no call after the wake-ups were stopped";
    // Wake-ups do not consume messages, so the first one sent is still at the head of the queue.
    EXPECT_EQ(rx.try_recv().value(), 1);
}

// A receiver (or sender) that is replaced by assignment is gone, exactly as if it were destroyed:
// the other end of its channel must see that.
TEST(ChannelMoves, an_end_replaced_by_assignment_counts_as_dropped) {
    {
        auto [tx, rx] = oneshot<int>();
        auto [other_tx, other_rx] = oneshot<int>();
        // The old receiver is dropped by the assignment while the variable lives on, now serving
        // the other channel. Both sides are checked: the first sender fails and the second one
        // reaches rx.
        rx = std::move(other_rx);
        EXPECT_FALSE(tx.send(1)) << "the oneshot receiver replaced by assignment no longer exists";
        EXPECT_TRUE(other_tx.send(2));
        EXPECT_EQ(rx.try_recv().value(), 2);
    }
    {
        auto [tx, rx] = oneshot<int>();
        auto [other_tx, other_rx] = oneshot<int>();
        // The same for the sending end: the first receiver must see a close, or a wait on it would
        // never end.
        tx = std::move(other_tx);
        EXPECT_TRUE(rx.try_recv().is_closed()) << "the oneshot sender replaced by assignment left without replying";
        EXPECT_TRUE(tx.send(3));
        EXPECT_EQ(other_rx.try_recv().value(), 3);
    }
    {
        auto [tx, rx] = channel<int>();
        auto [other_tx, other_rx] = channel<int>();
        rx = std::move(other_rx);
        EXPECT_FALSE(tx.send(1));
        EXPECT_TRUE(other_tx.send(2));
        EXPECT_EQ(rx.try_recv().value(), 2);
    }
    {
        auto [tx, rx] = channel<int>();
        auto [other_tx, other_rx] = channel<int>();
        // The replaced sender was the only one of its channel, so its receiver sees a close; a
        // remaining copy would have kept it open.
        tx = std::move(other_tx);
        EXPECT_TRUE(rx.try_recv().is_closed());
        EXPECT_TRUE(tx.send(4));
        EXPECT_EQ(other_rx.try_recv().value(), 4);
    }
    {
        auto [tx, rx] = channel<int>();
        // Unlike the assignments above, this builds a new receiver from the old one. The channel
        // still has exactly one receiving end, so the sender notices nothing.
        Receiver<int> moved = std::move(rx);
        EXPECT_TRUE(tx.send(5)) << "a move hands the receiving end on; nothing is dropped";
        EXPECT_EQ(moved.try_recv().value(), 5);
        EXPECT_TRUE(rx.try_recv().is_closed()) << "the moved-from end is empty";
    }
}

}  // namespace
