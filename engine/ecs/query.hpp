#pragma once
// Queries: Query<Terms...> yields, for every entity that matches all terms, the data terms' values.
//   Entity            the entity id
//   const T           read access (const T&)
//   T                 write access (Mut<T>: marks changed on mutable dereference; see set_if_neq)
//   Optional<const T> const T*, null when absent;  Optional<T>: std::optional<Mut<T>>
//   Has<T>            bool
// Filters yield nothing: With<T>, Without<T>, Added<T>, Changed<T>, Or<Filters...>.
// Added and Changed compare against the ticks of the running system ("since it last ran").
// changed() says whether anything the query reads may differ since then: a value written, added or
// removed in a storage of any of its terms (filters included), so a system can skip work that only
// depends on what its queries see.
// One data term yields that value; several yield a std::tuple for structured bindings.
// Order: that of the smallest storage among the required terms (insertion order, a removal moving
// the last element into its place), or of entity slots when no term requires a component.
#include <cstddef>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>

#include "engine/ecs/change.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class... Fs>
struct Or {};
template <class T>
struct Has {};
template <class T>
struct Optional {};

namespace detail {

struct NoItem {};

// Default: mutable component access.
template <class T>
struct QueryTerm {
    static constexpr bool is_data = true;
    static constexpr bool required = true;
    using State = Storage<T>*;
    using Item = Mut<T>;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State s) { return s; }
    static bool impossible(State s, RunTicks) { return s->size() == 0; }
    static bool matches(State s, Entity e, RunTicks) { return s->contains(e); }
    static Item fetch(State s, Entity e, RunTicks run) { return s->mut_at(s->dense_index(e), run); }
};

template <class T>
struct QueryTerm<const T> {
    static constexpr bool is_data = true;
    static constexpr bool required = true;
    using State = Storage<T>*;
    using Item = const T&;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State s) { return s; }
    static bool impossible(State s, RunTicks) { return s->size() == 0; }
    static bool matches(State s, Entity e, RunTicks) { return s->contains(e); }
    static Item fetch(State s, Entity e, RunTicks) { return s->value_at(s->dense_index(e)); }
};

template <>
struct QueryTerm<Entity> {
    static constexpr bool is_data = true;
    static constexpr bool required = false;
    using State = NoItem;
    using Item = Entity;
    static State init(World&) { return {}; }
    static const StorageBase* driver(State) { return nullptr; }
    static bool impossible(State, RunTicks) { return false; }
    static bool matches(State, Entity, RunTicks) { return true; }
    static Item fetch(State, Entity e, RunTicks) { return e; }
};

template <class T>
struct QueryTerm<Has<T>> {
    static constexpr bool is_data = true;
    static constexpr bool required = false;
    using State = Storage<T>*;
    using Item = bool;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State) { return nullptr; }
    static bool impossible(State, RunTicks) { return false; }
    static bool matches(State, Entity, RunTicks) { return true; }
    static Item fetch(State s, Entity e, RunTicks) { return s->contains(e); }
};

template <class T>
struct QueryTerm<Optional<const T>> {
    static constexpr bool is_data = true;
    static constexpr bool required = false;
    using State = Storage<T>*;
    using Item = const T*;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State) { return nullptr; }
    static bool impossible(State, RunTicks) { return false; }
    static bool matches(State, Entity, RunTicks) { return true; }
    static Item fetch(State s, Entity e, RunTicks) { return s->get(e); }
};

template <class T>
struct QueryTerm<Optional<T>> {
    static constexpr bool is_data = true;
    static constexpr bool required = false;
    using State = Storage<T>*;
    using Item = std::optional<Mut<T>>;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State) { return nullptr; }
    static bool impossible(State, RunTicks) { return false; }
    static bool matches(State, Entity, RunTicks) { return true; }
    static Item fetch(State s, Entity e, RunTicks run) {
        std::uint32_t i = s->dense_index(e);
        if (i == StorageBase::npos) return std::nullopt;
        return s->mut_at(i, run);
    }
};

template <class T>
struct QueryTerm<With<T>> {
    static constexpr bool is_data = false;
    static constexpr bool required = true;
    using State = Storage<T>*;
    using Item = NoItem;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State s) { return s; }
    static bool impossible(State s, RunTicks) { return s->size() == 0; }
    static bool matches(State s, Entity e, RunTicks) { return s->contains(e); }
};

template <class T>
struct QueryTerm<Without<T>> {
    static constexpr bool is_data = false;
    static constexpr bool required = false;
    using State = Storage<T>*;
    using Item = NoItem;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State) { return nullptr; }
    static bool impossible(State, RunTicks) { return false; }
    static bool matches(State s, Entity e, RunTicks) { return !s->contains(e); }
};

template <class T>
struct QueryTerm<Added<T>> {
    static constexpr bool is_data = false;
    static constexpr bool required = true;
    using State = Storage<T>*;
    using Item = NoItem;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State s) { return s; }
    static bool impossible(State s, RunTicks run) { return s->size() == 0 || s->latest_added() <= run.last_run; }
    static bool matches(State s, Entity e, RunTicks run) {
        std::uint32_t i = s->dense_index(e);
        return i != StorageBase::npos && s->ticks()[i].added > run.last_run;
    }
};

template <class T>
struct QueryTerm<Changed<T>> {
    static constexpr bool is_data = false;
    static constexpr bool required = true;
    using State = Storage<T>*;
    using Item = NoItem;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* driver(State s) { return s; }
    static bool impossible(State s, RunTicks run) { return s->size() == 0 || s->latest_change() <= run.last_run; }
    static bool matches(State s, Entity e, RunTicks run) {
        std::uint32_t i = s->dense_index(e);
        return i != StorageBase::npos && s->ticks()[i].changed > run.last_run;
    }
};

// Whether a term limits the query to entities holding a component of some storages: a required
// term, or an Or all of whose alternatives require one. A query with no such term may yield any
// entity, so any spawn may change what it yields.
template <class T>
struct narrows {
    static constexpr bool value = QueryTerm<T>::required;
};
template <class... Fs>
struct narrows<Or<Fs...>> {
    static constexpr bool value = (QueryTerm<Fs>::required && ...);
};

template <class... Fs>
struct QueryTerm<Or<Fs...>> {
    static constexpr bool is_data = false;
    static constexpr bool required = false;
    using State = std::tuple<typename QueryTerm<Fs>::State...>;
    using Item = NoItem;
    static State init(World& w) { return State{QueryTerm<Fs>::init(w)...}; }
    static const StorageBase* driver(const State&) { return nullptr; }
    static bool impossible(const State& s, RunTicks run) {
        return std::apply([&](auto... st) { return (QueryTerm<Fs>::impossible(st, run) && ...); }, s);
    }
    static bool matches(const State& s, Entity e, RunTicks run) {
        return std::apply([&](auto... st) { return (QueryTerm<Fs>::matches(st, e, run) || ...); }, s);
    }
};

// Whether a term's storages hold a write, an addition or a removal newer than `since`.
template <class State>
bool storage_touched(const State& state, Tick since) {
    if constexpr (std::is_pointer_v<State>) {
        return state->latest_change() > since || state->latest_removal() > since;
    } else if constexpr (std::is_same_v<State, NoItem>) {
        return false;
    } else {
        return std::apply([&](const auto&... st) { return (storage_touched(st, since) || ...); }, state);
    }
}

// The change ticks of a term's storages, for a gated system's watch list.
template <class State>
void watch_storages(const State& state, Watches& out) {
    if constexpr (std::is_pointer_v<State>) {
        out.push_back(Watch{state->latest_change_ptr(), nullptr});
        out.push_back(Watch{state->latest_removal_ptr(), nullptr});
    } else if constexpr (!std::is_same_v<State, NoItem>) {
        std::apply([&](const auto&... st) { (watch_storages(st, out), ...); }, state);
    }
}

template <class T>
using item_tuple_t = std::conditional_t<QueryTerm<T>::is_data, std::tuple<typename QueryTerm<T>::Item>, std::tuple<>>;

template <class... Ts>
using items_t = decltype(std::tuple_cat(std::declval<item_tuple_t<Ts>>()...));

template <class Tuple>
struct unwrap_single {
    using type = Tuple;
};
template <class T>
struct unwrap_single<std::tuple<T>> {
    using type = T;
};

}  // namespace detail

template <class... Ts>
class Query {
    using States = std::tuple<typename detail::QueryTerm<Ts>::State...>;
    using Tuple = detail::items_t<Ts...>;
    static_assert(std::tuple_size_v<Tuple> > 0, "a query needs at least one data term (Entity, T, const T, ...)");

public:
    using Item = typename detail::unwrap_single<Tuple>::type;
    // What get() and single() return: a pointer when the item is a single reference, otherwise an
    // optional item; either way `if (auto x = q.get(e))` and `*x` read it.
    using Found = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*, std::optional<Item>>;

    // Outside systems (set-up code, tests) a query sees everything as changed.
    explicit Query(World& world, RunTicks run = RunTicks{0, 0})
        : world_(&world), states_{detail::QueryTerm<Ts>::init(world)...}, run_(run) {
        if (run_.this_run == 0) run_.this_run = world.change_tick();
    }

    class iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Query* q, const std::vector<Entity>* list, std::size_t pos, std::size_t end)
            : q_(q), list_(list), pos_(pos), end_(end) {
            skip();
        }
        Item operator*() const { return q_->fetch(current()); }
        iterator& operator++() {
            ++pos_;
            skip();
            return *this;
        }
        bool operator==(const iterator& o) const { return pos_ == o.pos_; }
        Entity entity() const { return current(); }

    private:
        Entity current() const { return list_ ? (*list_)[pos_] : q_->world_->entities().at_slot(pos_); }
        void skip() {
            while (pos_ < end_) {
                Entity e = current();
                if (!e.is_null() && q_->matches(e)) return;
                ++pos_;
            }
            pos_ = std::numeric_limits<std::size_t>::max();
        }
        const Query* q_ = nullptr;
        const std::vector<Entity>* list_ = nullptr;
        std::size_t pos_ = std::numeric_limits<std::size_t>::max();
        std::size_t end_ = 0;
    };

    iterator begin() const {
        if (impossible()) return end();
        const StorageBase* d = driver();
        if (d) return iterator(this, &d->entities(), 0, d->size());
        return iterator(this, nullptr, 0, world_->entities().slot_count());
    }
    iterator end() const { return iterator(); }

    bool contains(Entity e) const { return world_->is_alive(e) && matches(e); }
    Found get(Entity e) const {
        if (!contains(e)) return Found{};
        return found(e);
    }
    // Exactly one match, otherwise nothing.
    Found single() const {
        auto it = begin();
        if (it == end()) return Found{};
        auto next = it;
        ++next;
        if (next != end()) return Found{};
        return found(it.entity());
    }
    bool is_empty() const { return begin() == end(); }
    bool changed() const {
        if constexpr (!narrowed) {
            return true;
        } else {
            return std::apply(
                [&](const auto&... st) { return (detail::storage_touched(st, run_.last_run) || ...); }, states_);
        }
    }
    // Adds what changed() looks at to a watch list; false for a query that no term narrows to some
    // storages' entities, which any spawn may change.
    bool watch(Watches& out) const {
        if constexpr (!narrowed) {
            return false;
        } else {
            std::apply([&](const auto&... st) { (detail::watch_storages(st, out), ...); }, states_);
            return true;
        }
    }
    std::size_t count() const {
        std::size_t n = 0;
        for (auto it = begin(); it != end(); ++it) ++n;
        return n;
    }

private:
    static constexpr bool narrowed = (detail::narrows<Ts>::value || ...);

    Found found(Entity e) const {
        if constexpr (std::is_reference_v<Item>) {
            return &fetch(e);
        } else {
            return Found(fetch(e));
        }
    }
    bool impossible() const {
        return std::apply([&](const auto&... st) { return (detail::QueryTerm<Ts>::impossible(st, run_) || ...); },
                          states_);
    }
    const StorageBase* driver() const {
        const StorageBase* best = nullptr;
        std::apply(
            [&](const auto&... st) {
                auto consider = [&](const StorageBase* s) {
                    if (s && (!best || s->size() < best->size())) best = s;
                };
                (consider(detail::QueryTerm<Ts>::driver(st)), ...);
            },
            states_);
        return best;
    }
    bool matches(Entity e) const {
        return std::apply([&](const auto&... st) { return (detail::QueryTerm<Ts>::matches(st, e, run_) && ...); },
                          states_);
    }
    template <std::size_t I>
    auto fetch_one(Entity e) const {
        using Term = detail::QueryTerm<std::tuple_element_t<I, std::tuple<Ts...>>>;
        if constexpr (Term::is_data) {
            return std::tuple<typename Term::Item>(Term::fetch(std::get<I>(states_), e, run_));
        } else {
            return std::tuple<>();
        }
    }
    template <std::size_t... I>
    Tuple fetch_all(Entity e, std::index_sequence<I...>) const {
        return std::tuple_cat(fetch_one<I>(e)...);
    }
    Item fetch(Entity e) const {
        Tuple t = fetch_all(e, std::index_sequence_for<Ts...>{});
        if constexpr (std::tuple_size_v<Tuple> == 1) {
            return std::get<0>(std::move(t));
        } else {
            return t;
        }
    }

    World* world_;
    States states_;
    RunTicks run_;
};

}  // namespace engine
