#pragma once
// Typed events, double-buffered: an event lives through the frame it was sent in and the next one,
// then it is dropped. Every reader keeps its own cursor, so it sees each event exactly once, oldest
// first, and may stop part-way and continue on its next run. Nothing is de-duplicated.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
// What a world's event buffers share with it: the count of events sent of every type (which the
// schedule reads to tell that no reader can have anything new), and the lanes, one per event type,
// whose buffers hold events. A buffer with none needs no frame update, and at rest that is all of
// them.
struct EventHub {
    std::uint64_t sent = 0;
    std::vector<std::uint32_t> live;   // each listed lane once
    std::vector<std::uint8_t> listed;  // by lane

    void list(std::uint32_t lane) {
        if (listed[lane]) return;
        listed[lane] = 1;
        live.push_back(lane);
    }
};
}  // namespace detail

template <class T>
class Events {
public:
    void send(T event) {
        newer_.push_back(std::move(event));
        ++next_id_;
        if (hub_) {
            ++hub_->sent;
            hub_->list(lane_);
        }
    }

    // Drops the older buffer and starts a new frame; the App calls this once at the start of a frame
    // for every buffer that holds events. True while it still holds some (those of the last frame).
    bool update() {
        // Swapped, not moved: both buffers keep their room, so events sent every frame allocate
        // nothing once the buffers have grown.
        std::swap(older_, newer_);
        newer_.clear();
        older_start_ = newer_start_;
        newer_start_ = next_id_;
        return !older_.empty();
    }

    // For the world: counts this buffer's sends in `hub`, under `lane`.
    bool joined(const detail::EventHub* hub) const { return hub_ == hub; }
    void join(detail::EventHub* hub, std::uint32_t lane) {
        hub_ = hub;
        lane_ = lane;
        if (!empty()) hub_->list(lane_);
    }

    void clear() {
        older_.clear();
        newer_.clear();
        older_start_ = newer_start_ = next_id_;
    }

    std::uint64_t oldest_id() const { return older_start_; }
    std::uint64_t next_id() const { return next_id_; }
    const std::uint64_t* next_id_ptr() const { return &next_id_; }
    std::size_t size() const { return older_.size() + newer_.size(); }
    bool empty() const { return size() == 0; }

    // The event with this id; only ids from oldest_id() up to next_id() are held.
    const T& at(std::uint64_t id) const {
        return id < newer_start_ ? older_[id - older_start_] : newer_[id - newer_start_];
    }

private:
    std::vector<T> older_;
    std::vector<T> newer_;
    std::uint64_t older_start_ = 0;
    std::uint64_t newer_start_ = 0;
    std::uint64_t next_id_ = 0;
    detail::EventHub* hub_ = nullptr;
    std::uint32_t lane_ = 0;
};

// A reader's position: the id of the next event it has not seen.
struct EventCursor {
    std::uint64_t next = 0;

    // Events missed because they expired before the reader ran are skipped.
    template <class T>
    void clamp(const Events<T>& events) {
        next = std::max(next, events.oldest_id());
    }
};

template <class T>
class EventReader {
public:
    EventReader(const Events<T>* events, EventCursor* cursor) : events_(events), cursor_(cursor) {
        cursor_->clamp(*events_);
    }

    // The next unread event, now counted as read; null when none is left.
    const T* next() {
        if (cursor_->next >= events_->next_id()) return nullptr;
        return &events_->at(cursor_->next++);
    }

    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(EventReader* r) : reader_(r) { advance(); }
        const T& operator*() const { return *current_; }
        const T* operator->() const { return current_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        bool operator==(const iterator& o) const { return current_ == o.current_; }

    private:
        // Taking an event is what marks it read, so a loop that breaks after an event leaves the
        // events behind it for the next run.
        void advance() { current_ = reader_ ? reader_->next() : nullptr; }
        EventReader* reader_ = nullptr;
        const T* current_ = nullptr;
    };

    struct Range {
        EventReader* reader;
        iterator begin() const { return iterator(reader); }
        iterator end() const { return iterator(); }
    };

    // Every unread event, oldest first; each one counts as read when the loop reaches it.
    Range read() { return Range{this}; }

    std::size_t len() const { return static_cast<std::size_t>(events_->next_id() - cursor_->next); }
    bool is_empty() const { return len() == 0; }
    // Marks everything sent so far as read.
    void clear() { cursor_->next = events_->next_id(); }

private:
    const Events<T>* events_;
    EventCursor* cursor_;
};

template <class T>
class EventWriter {
public:
    explicit EventWriter(Events<T>* events) : events_(events) {}
    void send(T event) { events_->send(std::move(event)); }
    template <class... A>
    void emplace(A&&... a) {
        events_->send(T{std::forward<A>(a)...});
    }

private:
    Events<T>* events_;
};

}  // namespace engine
