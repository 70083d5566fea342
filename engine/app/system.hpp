/*
 * Turns a plain function or lambda into an object a schedule can run, by letting each parameter
 * type select the code that supplies its argument. make_system wraps the callable in a
 * FunctionSystem, which keeps one state per parameter from one run to the next. A run checks that
 * every parameter can be supplied, takes a fresh change tick, fetches the arguments and makes the
 * call. Queued commands stay in the parameter state until apply_deferred hands them to the world.
 * watch takes a separate path: it collects pointers to the counters behind what the parameters
 * read, or reports that this cannot be done.
 */
#pragma once
// Systems are plain functions (or lambdas) whose parameters declare what they use:
//   Commands, Res<T>, ResMut<T>, std::optional<Res<T>>, std::optional<ResMut<T>>, NonSend<T>,
//   NonSendMut<T>, Query<...>, EventReader<T>, EventWriter<T>, Local<T>, or World& alone (exclusive).
// The current state is Res<State<S>> (std::optional<...> for a sub-state, which may not exist), a
// request ResMut<NextState<S>>, frame time Res<Time>.
// Each registered instance keeps its own state: last-run tick, event cursors, locals, command queue.
// A system whose required resource is missing is skipped (logged once) and its last-run tick stays.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/ecs/change.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/resource.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

// Per-system-instance value, default-constructed before the first run.
template <class T>
class Local {
public:
    explicit Local(T* value) : value_(value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    // Points into the parameter states of the owning system, so a value written in one run is
    // still there in the next, and the handle must not outlive that system.
    T* value_;
};

// What a parameter reports when it cannot be fetched.
struct ParamContext {
    std::string_view missing;  // name of a missing resource, set by available()
};

// Parameter traits; every specialisation provides State, init, available, fetch, apply and deferred.
template <class P>
struct SystemParam;

// The queue belongs to the system instance and the Commands handle only points at it, so what a
// function records outlives the call and waits for apply.
template <>
struct SystemParam<Commands> {
    using State = CommandQueue;
    static constexpr bool deferred = true;
    static State init(World&) { return {}; }
    static bool available(State&, World&, ParamContext&) { return true; }
    static Commands fetch(State& s, World& w, RunTicks) { return Commands(&w, &s); }
    static void apply(State& s, World& w) { s.apply(w); }
    static bool pending(const State& s) { return !s.empty(); }
    // Queuing commands reads nothing, so there is nothing to add and the answer is still true.
    static bool watch(State&, World&, Watches&) { return true; }
};

template <class T>
struct SystemParam<Res<T>> {
    struct State {};
    static constexpr bool deferred = false;
    static State init(World&) { return {}; }
    static bool available(State&, World& w, ParamContext& ctx) {
        if (w.find_slot(type_index<T>())) return true;
        ctx.missing = type_name<T>();
        return false;
    }
    static Res<T> fetch(State&, World& w, RunTicks run) {
        auto* slot = w.find_slot(type_index<T>());
        // The slot is dereferenced without a null test: available must have returned true earlier
        // in the same run.
        w.check_thread<T>(*slot);
        return Res<T>(&slot->template value<T>(), &slot->ticks, run);
    }
    static void apply(State&, World&) {}
    // A resource made later moves the world's resource generation, which gathers the watches again.
    static bool watch(State&, World& w, Watches& out) {
        auto* slot = w.find_slot(type_index<T>());
        // No counter is offered for such a slot; the false makes the whole system count as one
        // that must run every time.
        if (slot && slot->every_frame) return false;
        if (slot) out.push_back(Watch{&slot->ticks.changed, nullptr});
        return true;
    }
};

template <class T>
struct SystemParam<ResMut<T>> {
    struct State {};
    static constexpr bool deferred = false;
    static State init(World&) { return {}; }
    static bool available(State&, World& w, ParamContext& ctx) {
        if (w.find_slot(type_index<T>())) return true;
        ctx.missing = type_name<T>();
        return false;
    }
    static ResMut<T> fetch(State&, World& w, RunTicks run) {
        auto* slot = w.find_slot(type_index<T>());
        w.check_thread<T>(*slot);
        return ResMut<T>(&slot->template value<T>(), &slot->ticks, w.latest_for(*slot), run);
    }
    static void apply(State&, World&) {}
    // A mutable parameter can also read the value, so it is watched exactly like Res<T>. The state
    // passed on is an empty struct, so a throwaway one will do.
    static bool watch(State&, World& w, Watches& out) {
        typename SystemParam<Res<T>>::State none;
        return SystemParam<Res<T>>::watch(none, w, out);
    }
};

// Inherits everything from Res<T> and hides only fetch, because just the handle type differs.
template <class T>
struct SystemParam<NonSend<T>> : SystemParam<Res<T>> {
    static NonSend<T> fetch(typename SystemParam<Res<T>>::State&, World& w, RunTicks run) {
        auto* slot = w.find_slot(type_index<T>());
        w.check_thread<T>(*slot);
        return NonSend<T>(&slot->template value<T>(), &slot->ticks, run);
    }
};

template <class T>
struct SystemParam<NonSendMut<T>> : SystemParam<ResMut<T>> {
    static NonSendMut<T> fetch(typename SystemParam<ResMut<T>>::State&, World& w, RunTicks run) {
        auto* slot = w.find_slot(type_index<T>());
        w.check_thread<T>(*slot);
        return NonSendMut<T>(&slot->template value<T>(), &slot->ticks, w.latest_for(*slot), run);
    }
};

template <class P>
struct SystemParam<std::optional<P>> {
    using Inner = SystemParam<P>;
    using State = typename Inner::State;
    static constexpr bool deferred = Inner::deferred;
    static State init(World& w) { return Inner::init(w); }
    // Always true, so a missing resource does not skip the system; fetch repeats the inner check
    // and passes nullopt to the function instead.
    static bool available(State&, World&, ParamContext&) { return true; }
    static std::optional<P> fetch(State& s, World& w, RunTicks run) {
        // Filled by the inner check and then dropped, so an absent optional resource is not
        // logged.
        ParamContext ctx;
        if (!Inner::available(s, w, ctx)) return std::nullopt;
        return Inner::fetch(s, w, run);
    }
    static void apply(State& s, World& w) { Inner::apply(s, w); }
    static bool watch(State& s, World& w, Watches& out) { return Inner::watch(s, w, out); }
    static bool pending(const State& s) {
        // Parameters that are not deferred have no pending member. The discarded branch is not
        // instantiated, which lets this compile for them.
        if constexpr (deferred) {
            return Inner::pending(s);
        } else {
            return false;
        }
    }
};

template <class... Ts>
struct SystemParam<Query<Ts...>> {
    struct State {};
    static constexpr bool deferred = false;
    // The query is built for the effect of its constructor on the world and then discarded; each
    // fetch builds a new one with the ticks of that run.
    static State init(World& w) {
        Query<Ts...> creates_storages(w);
        (void)creates_storages;
        return {};
    }
    static bool available(State&, World&, ParamContext&) { return true; }
    static Query<Ts...> fetch(State&, World& w, RunTicks run) { return Query<Ts...>(w, run); }
    static void apply(State&, World&) {}
    static bool watch(State&, World& w, Watches& out) { return Query<Ts...>(w).watch(out); }
};

template <class T>
struct SystemParam<EventReader<T>> {
    using State = EventCursor;
    static constexpr bool deferred = false;
    static State init(World& w) {
        w.add_event<T>();
        return {};
    }
    static bool available(State&, World&, ParamContext&) { return true; }
    // Calls add_event again and uses the reference it returns, so this relies on repeated calls
    // yielding the same event storage. The cursor lives in the system's state, so two systems
    // reading one event type advance independently.
    static EventReader<T> fetch(State& s, World& w, RunTicks) { return EventReader<T>(&w.add_event<T>(), &s); }
    static void apply(State&, World&) {}
    // Unread events: the counter of events sent beyond the cursor.
    static bool watch(State& s, World& w, Watches& out) {
        // The watch holds the address of this instance's cursor, so it must not be used after the
        // system is destroyed.
        out.push_back(Watch{w.add_event<T>().next_id_ptr(), &s.next, Watch::Kind::Events});
        return true;
    }
};

template <class T>
struct SystemParam<EventWriter<T>> {
    struct State {};
    static constexpr bool deferred = false;
    static State init(World& w) {
        w.add_event<T>();
        return {};
    }
    static bool available(State&, World&, ParamContext&) { return true; }
    static EventWriter<T> fetch(State&, World& w, RunTicks) { return EventWriter<T>(&w.add_event<T>()); }
    static void apply(State&, World&) {}
    static bool watch(State&, World&, Watches&) { return true; }
};

template <class T>
struct SystemParam<Local<T>> {
    using State = T;
    static constexpr bool deferred = false;
    // T itself is the state, so it has to be default-constructible; a T{} of type int starts at 0.
    static State init(World&) { return T{}; }
    static bool available(State&, World&, ParamContext&) { return true; }
    static Local<T> fetch(State& s, World&, RunTicks) { return Local<T>(&s); }
    static void apply(State&, World&) {}
    static bool watch(State&, World&, Watches&) { return true; }
};

template <>
struct SystemParam<World&> {
    struct State {};
    static constexpr bool deferred = false;
    static State init(World&) { return {}; }
    static bool available(State&, World&, ParamContext&) { return true; }
    static World& fetch(State&, World& w, RunTicks) { return w; }
    static void apply(State&, World&) {}
    // An exclusive system may read anything.
    static bool watch(State&, World&, Watches&) { return false; }
};

// Type-erased face of a system, so that callables with different signatures can be held and run
// alike. Commands from a run take effect only once apply_deferred is called.
class System {
public:
    virtual ~System() = default;
    // Creates the per-instance state; called once before the first run.
    virtual void initialize(World& world) = 0;
    // Runs once; the result is the function's (true for functions returning nothing). A skipped run
    // (missing resource) yields false.
    virtual bool run(World& world) = 0;
    // Applies the commands queued since the last call.
    virtual void apply_deferred(World& world) = 0;
    // True while commands queued by a run wait to be applied.
    virtual bool has_deferred() const = 0;
    // Adds to `out` what the parameters read (see Watch), once initialized; false when that cannot
    // be told (an exclusive system, a query of no storage), so the system must run every time.
    virtual bool watch(World&, Watches&) { return false; }

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    // Identifies the function: every instance of one function shares it (for ordering against it).
    std::uintptr_t key() const { return key_; }
    Tick last_run() const { return last_run_; }

protected:
    std::string name_;
    std::uintptr_t key_ = 0;
    // Stays 0 until a run gets past the resource check.
    Tick last_run_ = 0;
};

namespace detail {

// Function objects and lambdas are resolved through their call operator. It must be a single
// non-template one, since the address of an overloaded or generic operator() is ambiguous here.
template <class F>
struct function_traits : function_traits<decltype(&F::operator())> {};
template <class R, class... A>
struct function_traits<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct function_traits<R (C::*)(A...) const> {
    using result = R;
    using args = std::tuple<A...>;
};
// Matches a mutable lambda, whose call operator is not const.
template <class R, class C, class... A>
struct function_traits<R (C::*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};

// Strips const and references, so const Res<T>& selects the traits of Res<T>. World& is kept whole
// because only World& has a specialisation; const World& becomes plain World and does not compile.
template <class A>
using param_t = std::conditional_t<std::is_same_v<A, World&>, World&, std::remove_cvref_t<A>>;

// Each T gets its own static, and distinct objects have distinct addresses, so the address serves
// as an identity for the type.
template <class T>
std::uintptr_t type_key() {
    static const char tag = 0;
    return reinterpret_cast<std::uintptr_t>(&tag);
}

// Functions of one signature share a pointer type, so the address tells them apart. A lambda
// expression has its own type, so the type is enough; two objects of one functor type share a key
// even if their captured or stored values differ.
template <class F>
std::uintptr_t callable_key(const F& f) {
    if constexpr (std::is_pointer_v<F>) {
        return reinterpret_cast<std::uintptr_t>(f);
    } else {
        return type_key<F>();
    }
}

// Only declared: the default argument extracts the parameter tuple so that the specialisation
// below can unpack it as A.
template <class F, class Args = typename function_traits<F>::args>
class FunctionSystem;

template <class F, class... A>
class FunctionSystem<F, std::tuple<A...>> final : public System {
    using Result = typename function_traits<F>::result;
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, bool>, "systems return void or bool");
    // For example (World&, Res<T>) has World& in a pack of two and is rejected, while World& alone
    // passes.
    static_assert(!(std::is_same_v<A, World&> || ...) || sizeof...(A) == 1,
                  "an exclusive system takes World& as its only parameter");

public:
    explicit FunctionSystem(F f) : fn_(std::move(f)) {
        key_ = callable_key(fn_);
        // The type name of a function pointer would be the same for every function of that
        // signature, so the address is used: key 0x4010 gives "system@0x4010".
        if constexpr (std::is_pointer_v<F>) {
            name_ = fmt::format("system@{:#x}", key_);
        } else {
            name_ = std::string(type_name<F>());
        }
    }

    void initialize(World& world) override {
        // run and watch both come through here, so the guard keeps a later call from resetting
        // cursors, locals and queued commands. The init calls are function arguments with no fixed
        // order, so none may rely on another.
        if (!states_) states_.emplace(SystemParam<param_t<A>>::init(world)...);
    }

    bool run(World& world) override {
        initialize(world);
        // Must come before the tick is taken and before any fetch: a skipped run then leaves the
        // last-run tick alone, and no fetch meets a missing slot.
        if (!available(world, std::index_sequence_for<A...>{})) return false;
        // Pairs the tick of the previous completed run with a new one. If the last run had 7 and
        // the world now returns 12, the parameters get 7 and 12, and 12 is stored after the call.
        RunTicks ticks{last_run_, world.increment_change_tick()};
        bool result = call(world, ticks, std::index_sequence_for<A...>{});
        // Stores the tick taken before the call rather than the world's current one, which may
        // have moved on if the function itself ran other systems.
        last_run_ = ticks.this_run;
        return result;
    }

    void apply_deferred(World& world) override {
        // Before initialization there are no queues, so this does nothing.
        if (states_) apply(world, std::index_sequence_for<A...>{});
    }
    bool watch(World& world, Watches& out) override {
        initialize(world);
        return watch(world, out, std::index_sequence_for<A...>{});
    }
    bool has_deferred() const override {
        if constexpr ((SystemParam<param_t<A>>::deferred || ...)) {
            // The test of states_ comes first because pending dereferences it.
            return states_ && pending(std::index_sequence_for<A...>{});
        } else {
            return false;
        }
    }

private:
    template <std::size_t... I>
    bool available(World& world, std::index_sequence<I...>) {
        ParamContext ctx;
        // The fold stops at the first parameter that fails, so the name logged is the first
        // missing resource in parameter order.
        bool ok = (SystemParam<param_t<A>>::available(std::get<I>(*states_), world, ctx) && ...);
        if (!ok && !warned_) {
            warned_ = true;
            log::error("system {} skipped: resource {} does not exist", name_, ctx.missing);
        }
        // Rearms the message: missing, missing, present, missing logs twice, not three times.
        if (ok) warned_ = false;
        return ok;
    }
    template <std::size_t... I>
    bool call(World& world, RunTicks ticks, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<Result>) {
            // The order in which arguments are fetched is unspecified, so no fetch may depend on
            // another. The handles are temporaries that live until the call returns.
            fn_(SystemParam<param_t<A>>::fetch(std::get<I>(*states_), world, ticks)...);
            return true;
        } else {
            return fn_(SystemParam<param_t<A>>::fetch(std::get<I>(*states_), world, ticks)...);
        }
    }
    template <std::size_t... I>
    bool watch(World& world, Watches& out, std::index_sequence<I...>) {
        // Stops at the first parameter that answers false, which can leave out partly filled; the
        // entries are complete only when the result is true.
        return (SystemParam<param_t<A>>::watch(std::get<I>(*states_), world, out) && ...);
    }
    template <std::size_t... I>
    bool pending(std::index_sequence<I...>) const {
        return (pending_of<param_t<A>>(std::get<I>(*states_)) || ...);
    }
    // Lets the fold above cover all parameters, including those whose traits define no pending.
    template <class P>
    static bool pending_of(const typename SystemParam<P>::State& state) {
        if constexpr (SystemParam<P>::deferred) {
            return SystemParam<P>::pending(state);
        } else {
            return false;
        }
    }
    // The comma fold runs left to right, so with two Commands parameters the first one's queue is
    // applied before the second's.
    template <std::size_t... I>
    void apply(World& world, std::index_sequence<I...>) {
        (SystemParam<param_t<A>>::apply(std::get<I>(*states_), world), ...);
    }

    F fn_;
    // Empty until initialize. Fetched handles and event watches point into this tuple, so it must
    // stay in place while they are in use.
    std::optional<std::tuple<typename SystemParam<param_t<A>>::State...>> states_;
    bool warned_ = false;
};

}  // namespace detail

// Passing by value already turns a function into a pointer; the conversion matters when F is named
// explicitly as a function type. Fn(f) copies, so the callable must be copyable.
template <class F>
std::unique_ptr<System> make_system(F f) {
    using Fn = std::conditional_t<std::is_function_v<F>, std::add_pointer_t<F>, F>;
    return std::make_unique<detail::FunctionSystem<Fn>>(Fn(f));
}

}  // namespace engine
