#pragma once
// States and sub-states. State<S> is a read-only resource holding the current value (absent while a
// sub-state does not exist); NextState<S> is a one-slot request (the last write before the
// transition step wins; the step empties it). The transition step runs once at start-up before
// Startup, then every frame between PreUpdate and Update:
//   1. every state computes its transition, parents before their sub-states;
//   2. OnExit systems, leaf to root;  3. OnTransition systems;  4. OnEnter systems, root to leaf.
// A record whose two values are equal runs none of these; each set of entry or exit systems has its
// commands applied before the next set starts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/app/plugin.hpp"
#include "engine/app/schedule.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class S>
concept StateValue = std::is_enum_v<S>;

namespace detail {
template <StateValue S>
class TypedStateDriver;
}

template <StateValue S>
class State {
public:
    explicit State(S value) : value_(value) {}
    S get() const { return value_; }
    bool operator==(S value) const { return value_ == value; }

private:
    friend class detail::TypedStateDriver<S>;
    S value_;
};

template <StateValue S>
class NextState {
public:
    // Requests a value for the next transition step; a later request in the same frame replaces it.
    void set(S value) { pending_ = value; }
    void reset() { pending_.reset(); }
    const std::optional<S>& pending() const { return pending_; }
    std::optional<S> take() {
        auto v = pending_;
        pending_.reset();
        return v;
    }

private:
    std::optional<S> pending_;
};

// Emitted for every transition, also one whose two values are equal.
template <StateValue S>
struct StateTransitionEvent {
    std::optional<S> exited;
    std::optional<S> entered;
};

template <StateValue S>
ScheduleLabel OnEnter(S value) {
    return ScheduleLabel{ScheduleKind::OnEnter, type_index<S>(), static_cast<std::int64_t>(value), 0};
}
template <StateValue S>
ScheduleLabel OnExit(S value) {
    return ScheduleLabel{ScheduleKind::OnExit, type_index<S>(), static_cast<std::int64_t>(value), 0};
}
template <StateValue S>
ScheduleLabel OnTransition(S exited, S entered) {
    return ScheduleLabel{ScheduleKind::OnTransition, type_index<S>(), static_cast<std::int64_t>(exited),
                         static_cast<std::int64_t>(entered)};
}

// Run condition: the state exists and holds this value.
template <StateValue S>
auto in_state(S value) {
    return [value](std::optional<Res<State<S>>> state) { return state.has_value() && (*state)->get() == value; };
}

namespace detail {

using RunScheduleFn = std::function<void(const ScheduleLabel&)>;

class StateDriver {
public:
    virtual ~StateDriver() = default;
    virtual void compute(World& world) = 0;
    virtual void run_exit(const RunScheduleFn& run) = 0;
    virtual void run_transition(const RunScheduleFn& run) = 0;
    virtual void run_enter(const RunScheduleFn& run) = 0;
    std::size_t type = 0;
    // Records emitted so far; a sub-state compares it with what it saw to learn its parent changed.
    std::uint64_t records = 0;
};

template <StateValue S>
class TypedStateDriver : public StateDriver {
public:
    void run_exit(const RunScheduleFn& run) override {
        if (record_ && record_->exited && record_->exited != record_->entered) run(OnExit(*record_->exited));
    }
    void run_transition(const RunScheduleFn& run) override {
        if (record_ && record_->exited && record_->entered && record_->exited != record_->entered)
            run(OnTransition(*record_->exited, *record_->entered));
    }
    void run_enter(const RunScheduleFn& run) override {
        if (record_ && record_->entered && record_->exited != record_->entered) run(OnEnter(*record_->entered));
    }

protected:
    void emit(World& world, std::optional<S> exited, std::optional<S> entered) {
        record_ = StateTransitionEvent<S>{exited, entered};
        ++records;
        if (entered) {
            if (auto* s = world.resource_mut<State<S>>()) {
                s->value_ = *entered;
            } else {
                world.insert_resource(State<S>(*entered));
            }
        } else {
            world.remove_resource<State<S>>();
        }
        world.send_event(*record_);
    }
    std::optional<StateTransitionEvent<S>> record_;
};

template <StateValue S>
class RootStateDriver final : public TypedStateDriver<S> {
public:
    explicit RootStateDriver(S initial) : initial_(initial) { this->type = type_index<S>(); }
    void compute(World& world) override {
        this->record_.reset();
        if (initial_queued_) {
            // The record queued at registration takes this step; a request made meanwhile waits for the
            // next one.
            initial_queued_ = false;
            S current = world.resource<State<S>>() ? world.resource<State<S>>()->get() : initial_;
            this->emit(world, std::nullopt, current);
            return;
        }
        auto* next = world.resource_mut_unmarked<NextState<S>>();
        if (!next || !next->pending()) return;
        S value = *next->take();
        this->emit(world, world.resource<State<S>>()->get(), value);
    }

private:
    S initial_;
    bool initial_queued_ = true;
};

template <StateValue S, StateValue P>
class SubStateDriver final : public TypedStateDriver<S> {
public:
    SubStateDriver(const StateDriver* parent, P source, S initial)
        : parent_(parent), source_(source), initial_(initial) {
        this->type = type_index<S>();
    }
    void compute(World& world) override {
        this->record_.reset();
        auto* next = world.resource_mut_unmarked<NextState<S>>();
        std::optional<S> pending = next ? next->take() : std::nullopt;
        bool parent_changed = parent_->records != seen_parent_records_;
        seen_parent_records_ = parent_->records;
        const State<S>* state = world.resource<State<S>>();
        std::optional<S> current = state ? std::optional<S>(state->get()) : std::nullopt;

        if (!parent_changed) {
            // A request for a sub-state that does not exist is discarded.
            if (pending && current) this->emit(world, current, pending);
            return;
        }
        const State<P>* parent = world.resource<State<P>>();
        bool source_active = parent && parent->get() == source_;
        if (!source_active) {
            if (current) this->emit(world, current, std::nullopt);
            return;
        }
        if (!current) {
            this->emit(world, std::nullopt, pending.value_or(initial_));
        } else {
            this->emit(world, current, pending.value_or(*current));
        }
    }

private:
    const StateDriver* parent_;
    P source_;
    S initial_;
    std::uint64_t seen_parent_records_ = 0;
};

class StateRegistry {
public:
    void add(std::unique_ptr<StateDriver> driver) {
        drivers_.push_back(std::move(driver));
        idle_since_ = 0;
    }
    const StateDriver* find(std::size_t type) const {
        for (auto& d : drivers_)
            if (d->type == type) return d.get();
        return nullptr;
    }
    void step(World& world, const RunScheduleFn& run) {
        // A transition starts only from a request, and a request is a write: after a step that
        // found none, a step before anything was written again would find none either.
        if (idle_since_ != 0 && *world.latest_write_ptr() < idle_since_) return;
        std::uint64_t records = 0;
        for (auto& d : drivers_) {
            d->compute(world);
            records += d->records;
        }
        if (records == records_) {
            idle_since_ = world.change_tick();  // a write from now on is stamped with this or later
            return;
        }
        records_ = records;
        idle_since_ = 0;
        for (auto it = drivers_.rbegin(); it != drivers_.rend(); ++it) (*it)->run_exit(run);
        for (auto& d : drivers_) d->run_transition(run);
        for (auto& d : drivers_) d->run_enter(run);
    }

private:
    std::vector<std::unique_ptr<StateDriver>> drivers_;  // registration order: parents first
    std::uint64_t records_ = 0;  // the drivers' records as the last step left them
    Tick idle_since_ = 0;        // the tick of the last step that found no request; 0 when none did
};

}  // namespace detail

// The framework's state support: the transition step. It must be added before any state is
// registered.
class StateSupportPlugin final : public Plugin {
public:
    void build(App& app) override;
};

}  // namespace engine
