#pragma once
// Resources: one value per type, owned by the world. Res<T> reads, ResMut<T> writes with change
// marking; a system that takes std::optional<Res<T>> runs whether or not the resource exists.
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "engine/ecs/change.hpp"

namespace engine {

namespace detail {
struct ResourceBox {
    virtual ~ResourceBox() = default;
};
template <class T>
struct TypedResourceBox final : ResourceBox {
    template <class... A>
    explicit TypedResourceBox(A&&... a) : value(std::forward<A>(a)...) {}
    T value;
};

struct ResourceSlot {
    std::unique_ptr<ResourceBox> box;
    ComponentTicks ticks;
    Tick latest = 0;  // what ResMut marks for a resource whose writes the world does not count
    // Written every frame (the frame clock): its writes leave the world's newest write alone, so a
    // frame in which nothing else changed still counts as quiet.
    bool every_frame = false;
    // Resources holding thread-bound handles may only be reached from the thread that made the world.
    bool main_thread_only = false;

    template <class T>
    T& value() {
        return static_cast<TypedResourceBox<T>*>(box.get())->value;
    }
};
}  // namespace detail

template <class T>
class Res {
public:
    Res(const T* value, const ComponentTicks* ticks, RunTicks run) : value_(value), ticks_(ticks), run_(run) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& get() const { return *value_; }
    bool is_changed() const { return ticks_->changed > run_.last_run; }
    bool is_added() const { return ticks_->added > run_.last_run; }

private:
    const T* value_;
    const ComponentTicks* ticks_;
    RunTicks run_;
};

template <class T>
class ResMut : public Mut<T> {
public:
    using Mut<T>::Mut;
};

// Main-thread-only resources (handles of libraries that are bound to the thread that created them).
template <class T>
class NonSend : public Res<T> {
public:
    using Res<T>::Res;
};
template <class T>
class NonSendMut : public Mut<T> {
public:
    using Mut<T>::Mut;
};

}  // namespace engine
