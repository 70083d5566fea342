#pragma once
// Channels from worker threads to systems. channel<T>() is unbounded and multi-producer: senders
// are copied freely, and a send to a dropped receiver fails quietly (false). oneshot<T>() carries a
// single reply; a sender dropped without replying closes it, which the waiting side takes as answered.
// try_recv never blocks and tells a message, Empty (nothing yet) and Closed (nothing will come) apart.
// Every end holds the channel's state under its lock, so a shared (const) end is safe to use from
// several threads. Each send, reply and closing counts as a thread post (engine/app/post_count.hpp),
// which wakes the gated systems that poll.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "engine/app/post_count.hpp"

namespace engine {

struct Empty {
    bool operator==(const Empty&) const = default;
};
struct Closed {
    bool operator==(const Closed&) const = default;
};

template <class T>
class TryRecv {
public:
    TryRecv(T value) : v_(std::move(value)) {}
    // Moves the message straight into place: no moved-from copy is left to destroy.
    TryRecv(std::in_place_t, T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    TryRecv(Empty) : v_(Empty{}) {}
    TryRecv(Closed) : v_(Closed{}) {}

    bool has_value() const { return std::holds_alternative<T>(v_); }
    bool is_empty() const { return std::holds_alternative<Empty>(v_); }
    bool is_closed() const { return std::holds_alternative<Closed>(v_); }
    T& value() { return std::get<T>(v_); }
    T* get() { return std::get_if<T>(&v_); }
    explicit operator bool() const { return has_value(); }

private:
    std::variant<T, Empty, Closed> v_;
};

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    // Set by a receiver that waits in an event loop instead of on `ready`; called under the lock.
    std::function<void()> wake;
};
}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Sender(const Sender& o) : s_(o.s_) {
        if (s_) {
            std::lock_guard lock(s_->mutex);
            ++s_->senders;
        }
    }
    Sender(Sender&& o) noexcept = default;
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { release(); }

    // False when the receiver is gone; the message is dropped.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
            note_thread_post();
            if (s_->wake) s_->wake();
        }
        s_->ready.notify_one();
        return true;
    }
    bool is_closed() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mutex);
        return !s_->receiver_alive;
    }
    // Ends the receiver's wake-up calls. For the owner of the event loop the receiver waits in,
    // before that loop is destroyed: from then on no send may reach into it.
    void stop_wake_calls() const {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->wake = nullptr;
    }

private:
    void release() {
        if (!s_) return;
        bool last;
        {
            std::lock_guard lock(s_->mutex);
            last = --s_->senders == 0;
            if (last) note_thread_post();  // a receiver polling it will now find it closed
            if (last && s_->wake) s_->wake();
        }
        if (last) s_->ready.notify_all();
        s_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Messages that were sent before the last sender went away are still delivered first.
    TryRecv<T> try_recv() const {
        if (!s_) return Closed{};
        std::lock_guard lock(s_->mutex);
        if (!s_->queue.empty()) {
            TryRecv<T> received(std::in_place, std::move(s_->queue.front()));
            s_->queue.pop_front();
            return received;
        }
        if (s_->senders == 0) return Closed{};
        return Empty{};
    }
    // Waits for a message; nothing once every sender is gone and the queue is drained.
    std::optional<T> recv() const {
        if (!s_) return std::nullopt;
        std::unique_lock lock(s_->mutex);
        s_->ready.wait(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        return v;
    }

    // Waits at most `timeout` for a message: Empty when none came in time.
    template <class Rep, class Period>
    TryRecv<T> recv_timeout(std::chrono::duration<Rep, Period> timeout) const {
        if (!s_) return Closed{};
        std::unique_lock lock(s_->mutex);
        s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
        if (!s_->queue.empty()) {
            T v = std::move(s_->queue.front());
            s_->queue.pop_front();
            return v;
        }
        return s_->senders == 0 ? TryRecv<T>(Closed{}) : TryRecv<T>(Empty{});
    }

    // For a receiver that waits in an event loop rather than in recv(): `wake` is called on the
    // sending thread after each send and when the last sender leaves. It runs under the channel's
    // lock, so once it is replaced (or the receiver is gone) no call is still under way; it must
    // return at once (post to its loop) and never touch the channel.
    void wake_with(std::function<void()> wake) const {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->wake = std::move(wake);
    }

private:
    void close() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->receiver_alive = false;
        s_->queue.clear();
        s_->wake = nullptr;
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_done = false;  // replied or dropped
    bool taken = false;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class OneshotSender {
public:
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : s_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& o) noexcept {
        if (this != &o) {
            finish();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { finish(); }

    // Replies once; false when the receiver is gone or a reply was already sent.
    bool send(T value) {
        if (!s_) return false;
        bool ok;
        {
            std::lock_guard lock(s_->mutex);
            ok = s_->receiver_alive && !s_->sender_done;
            if (ok) s_->value = std::move(value);
            s_->sender_done = true;
            note_thread_post();
        }
        s_->ready.notify_all();
        s_.reset();
        return ok;
    }

private:
    void finish() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mutex);
            s_->sender_done = true;
            note_thread_post();
        }
        s_->ready.notify_all();
        s_.reset();
    }
    std::shared_ptr<detail::OneshotState<T>> s_;
};

template <class T>
class OneshotReceiver {
public:
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : s_(std::move(s)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    // The receiver replaced here is gone: its sender must learn so, as when it is destroyed.
    OneshotReceiver& operator=(OneshotReceiver&& o) noexcept {
        if (this != &o) {
            release();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;
    ~OneshotReceiver() { release(); }

    // The reply once; Closed after it was taken or when the sender went away without replying.
    TryRecv<T> try_recv() {
        if (!s_) return Closed{};
        std::lock_guard lock(s_->mutex);
        if (s_->value && !s_->taken) {
            s_->taken = true;
            return std::move(*s_->value);
        }
        return s_->sender_done ? TryRecv<T>(Closed{}) : TryRecv<T>(Empty{});
    }
    // Waits for the reply; nothing when the sender went away without one.
    std::optional<T> recv() {
        if (!s_) return std::nullopt;
        std::unique_lock lock(s_->mutex);
        s_->ready.wait(lock, [&] { return s_->sender_done; });
        if (!s_->value || s_->taken) return std::nullopt;
        s_->taken = true;
        return std::move(*s_->value);
    }
    // Waits at most `timeout` for the reply: Empty when none came in time.
    template <class Rep, class Period>
    TryRecv<T> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        if (!s_) return Closed{};
        std::unique_lock lock(s_->mutex);
        s_->ready.wait_for(lock, timeout, [&] { return s_->sender_done; });
        if (s_->value && !s_->taken) {
            s_->taken = true;
            return std::move(*s_->value);
        }
        return s_->sender_done ? TryRecv<T>(Closed{}) : TryRecv<T>(Empty{});
    }

private:
    void release() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->receiver_alive = false;
    }
    std::shared_ptr<detail::OneshotState<T>> s_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto s = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(s), OneshotReceiver<T>(s)};
}

}  // namespace engine
