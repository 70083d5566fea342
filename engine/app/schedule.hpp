#pragma once
// Schedules and their sequential executor. Systems run in a deterministic topological order:
// registration order, refined by the ordering constraints (before, after, chain, sets). Commands
// are applied at the end of the schedule and at sync points: before a system runs, the pending
// commands are applied when one of the systems explicitly ordered before it queued some. Unordered
// systems must not rely on each other's commands within a schedule.
#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/app/system.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

enum class ScheduleKind : std::uint8_t {
    First,
    Startup,
    PreUpdate,
    Update,
    PostUpdate,
    OnEnter,
    OnExit,
    OnTransition,
};

struct ScheduleLabel {
    ScheduleKind kind = ScheduleKind::Update;
    std::size_t state_type = 0;  // for OnEnter/OnExit/OnTransition: the state's type
    std::int64_t a = 0;          // the state value (OnTransition: the value left)
    std::int64_t b = 0;          // OnTransition: the value entered
    friend constexpr auto operator<=>(const ScheduleLabel&, const ScheduleLabel&) = default;
};

// Runs once per frame before PreUpdate; the framework starts new event frames and updates Time here.
inline constexpr ScheduleLabel First{ScheduleKind::First};
inline constexpr ScheduleLabel Startup{ScheduleKind::Startup};
inline constexpr ScheduleLabel PreUpdate{ScheduleKind::PreUpdate};
inline constexpr ScheduleLabel Update{ScheduleKind::Update};
inline constexpr ScheduleLabel PostUpdate{ScheduleKind::PostUpdate};

// Base for struct set labels: `struct InputSystems : engine::SystemSet {};`. Enumerations serve too.
struct SystemSet {};

struct SetLabel {
    std::size_t type = 0;
    std::int64_t value = 0;
    friend constexpr auto operator<=>(const SetLabel&, const SetLabel&) = default;
};

template <class L>
concept SetLabelType = std::is_enum_v<L> || std::is_base_of_v<SystemSet, L>;

template <SetLabelType L>
SetLabel set_label(const L& label) {
    if constexpr (std::is_enum_v<L>) {
        return SetLabel{type_index<L>(), static_cast<std::int64_t>(label)};
    } else {
        return SetLabel{type_index<L>(), 0};
    }
}

namespace detail {
struct OrderTarget {
    bool is_set = false;
    std::uintptr_t system_key = 0;
    SetLabel set;
};

template <class T>
OrderTarget order_target(const T& target) {
    if constexpr (SetLabelType<T>) {
        return OrderTarget{true, 0, set_label(target)};
    } else {
        using Fn = std::conditional_t<std::is_function_v<T>, std::add_pointer_t<T>, T>;
        return OrderTarget{false, callable_key(Fn(target)), {}};
    }
}

struct NodeConfig {
    std::unique_ptr<System> system;
    std::vector<SetLabel> sets;
    std::vector<OrderTarget> after;
    std::vector<OrderTarget> before;
    std::vector<std::unique_ptr<System>> conditions;
    bool gated = false;
};

SetLabel anonymous_set();
}  // namespace detail

// A run condition is a system that returns bool; it reads only (commands it queued would never be
// applied).
template <class C>
std::unique_ptr<System> make_condition(C condition) {
    using Fn = std::conditional_t<std::is_function_v<C>, std::add_pointer_t<C>, C>;
    static_assert(std::is_same_v<typename detail::function_traits<Fn>::result, bool>, "a run condition returns bool");
    return make_system(std::move(condition));
}

// One system or a group, with ordering, sets and run conditions. Built by system(f) and systems(...).
class SystemConfigs {
public:
    SystemConfigs() = default;

    template <class T>
    SystemConfigs after(const T& target) && {
        for (auto& n : nodes_) n.after.push_back(detail::order_target(target));
        return std::move(*this);
    }
    template <class T>
    SystemConfigs before(const T& target) && {
        for (auto& n : nodes_) n.before.push_back(detail::order_target(target));
        return std::move(*this);
    }
    template <SetLabelType L>
    SystemConfigs in_set(const L& label) && {
        for (auto& n : nodes_) n.sets.push_back(set_label(label));
        return std::move(*this);
    }
    // A single system gets its own condition; a group's condition is evaluated once per schedule run
    // for the whole group.
    template <class C>
    SystemConfigs run_if(C condition) && {
        if (nodes_.size() == 1 && ranges_.size() <= 1) {
            nodes_[0].conditions.push_back(make_condition(std::move(condition)));
        } else {
            SetLabel group = detail::anonymous_set();
            for (auto& n : nodes_) n.sets.push_back(group);
            group_conditions_.emplace_back(group, make_condition(std::move(condition)));
        }
        return std::move(*this);
    }
    // Each member runs after the previous one (a nested group as a whole).
    SystemConfigs chain() && {
        for (std::size_t i = 1; i < ranges_.size(); ++i)
            for (std::size_t a = ranges_[i - 1].first; a < ranges_[i - 1].second; ++a)
                for (std::size_t b = ranges_[i].first; b < ranges_[i].second; ++b) edges_.emplace_back(a, b);
        return std::move(*this);
    }
    // Runs each system only when something its parameters read may differ from what its last run
    // saw: a resource written, made or dropped, a storage of one of its queries written, added to or
    // removed from, an unread event; otherwise the run is skipped without fetching anything, its run
    // conditions included. Conditions that read only resources and components (a state's value) are
    // held to the same rule: once they said no, they are asked again only after a write. Only for
    // systems whose parameters are all they read: a system that also
    // reads a clock, polls a channel or an atomic kept in a resource, follows a process-wide setting
    // or the system must not use it. One that takes World& or a query of no storage, or reads the
    // frame's Time, still runs every frame.
    SystemConfigs when_inputs_change() && {
        for (auto& n : nodes_) n.gated = true;
        return std::move(*this);
    }
    // Names a single system in diagnostics.
    SystemConfigs named(std::string name) && {
        if (nodes_.size() == 1) nodes_[0].system->set_name(std::move(name));
        return std::move(*this);
    }

    // Appends another config as one member of this group.
    void append(SystemConfigs other) {
        std::size_t offset = nodes_.size();
        for (auto& n : other.nodes_) nodes_.push_back(std::move(n));
        for (auto [a, b] : other.edges_) edges_.emplace_back(a + offset, b + offset);
        for (auto& g : other.group_conditions_) group_conditions_.push_back(std::move(g));
        ranges_.emplace_back(offset, nodes_.size());
    }

    std::vector<detail::NodeConfig>& nodes() { return nodes_; }
    std::vector<std::pair<std::size_t, std::size_t>>& edges() { return edges_; }
    std::vector<std::pair<SetLabel, std::unique_ptr<System>>>& group_conditions() { return group_conditions_; }

    static SystemConfigs single(std::unique_ptr<System> system) {
        SystemConfigs c;
        detail::NodeConfig n;
        n.system = std::move(system);
        c.nodes_.push_back(std::move(n));
        c.ranges_.emplace_back(0, 1);
        return c;
    }

private:
    std::vector<detail::NodeConfig> nodes_;
    std::vector<std::pair<std::size_t, std::size_t>> edges_;   // node a before node b
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // members, as node ranges
    std::vector<std::pair<SetLabel, std::unique_ptr<System>>> group_conditions_;
};

template <class T>
SystemConfigs into_configs(T&& item) {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, SystemConfigs>) {
        return std::forward<T>(item);
    } else {
        return SystemConfigs::single(make_system(std::forward<T>(item)));
    }
}

template <class F>
SystemConfigs system(F&& f) {
    return into_configs(std::forward<F>(f));
}

// A group of systems (or nested groups) configured together.
template <class... Fs>
SystemConfigs systems(Fs&&... fs) {
    SystemConfigs group;
    (group.append(into_configs(std::forward<Fs>(fs))), ...);
    return group;
}

// Shorthand for systems(...).chain().
template <class... Fs>
SystemConfigs chain(Fs&&... fs) {
    return systems(std::forward<Fs>(fs)...).chain();
}

// Ordering and conditions of a set, for configure_sets.
class SetConfig {
public:
    explicit SetConfig(SetLabel label) : label_(label) {}
    template <class T>
    SetConfig after(const T& target) && {
        after_.push_back(detail::order_target(target));
        return std::move(*this);
    }
    template <class T>
    SetConfig before(const T& target) && {
        before_.push_back(detail::order_target(target));
        return std::move(*this);
    }
    template <class C>
    SetConfig run_if(C condition) && {
        conditions_.push_back(make_condition(std::move(condition)));
        return std::move(*this);
    }

private:
    friend class Schedule;
    SetLabel label_;
    std::vector<detail::OrderTarget> after_;
    std::vector<detail::OrderTarget> before_;
    std::vector<std::unique_ptr<System>> conditions_;
};

template <SetLabelType L>
SetConfig set(const L& label) {
    return SetConfig(set_label(label));
}

struct ExecutorOptions {
    // Test-only: when set, systems that no constraint orders run in an order shuffled from this seed
    // (constraints still hold), so tests can show where an order matters.
    std::optional<std::uint64_t> shuffle_seed;
};

class Schedule {
public:
    void add(SystemConfigs configs);
    void configure_set(SetConfig config);
    void set_options(const ExecutorOptions& options) {
        options_ = options;
        dirty_ = true;
    }
    void run(World& world);
    std::size_t system_count() const { return nodes_.size(); }
    // How many systems the last run ran, for diagnostics and tests.
    std::size_t last_run_count() const { return ran_; }
    bool empty() const { return nodes_.empty(); }
    // Names of the systems in the order they run, for diagnostics and tests.
    std::vector<std::string> order_names(World& world);

private:
    struct Node {
        std::unique_ptr<System> system;
        std::vector<std::size_t> sets;
        std::vector<detail::OrderTarget> after;
        std::vector<detail::OrderTarget> before;
        std::vector<std::unique_ptr<System>> conditions;
        bool gated = false;
    };
    // What a look at gated systems' watches found nothing new in. While the world's newest write is
    // older than the tick of that look, its count of events sent and the count of thread posts both
    // stand, and the clock has not passed the earliest moment asked for, no watch can have moved.
    // All four only grow, so once one has moved past what was seen, only another look can let a
    // gate skip again.
    // A count its watches do not follow is `any`: a gate with no event reader is not looked at
    // again for an event sent, nor one with no poll for a thread's post.
    struct Quiet {
        static constexpr std::uint64_t any = ~std::uint64_t{0};
        bool valid = false;
        Tick tick = 0;
        std::uint64_t events = any;
        std::uint64_t posts = any;
        std::uint64_t due = ~std::uint64_t{0};
    };
    // A gated system's watch list, by position in the run order, kept apart from the nodes so that a
    // frame skipping it reads only this and what the watches point at.
    struct Gate {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        Tick last_run = 0;
        Quiet seen;  // its own last look that found nothing
        bool counts_events = false;
        bool counts_posts = false;
        // Its run conditions (its sets' too) read only change ticks, so a false answer stands until
        // something is written: held as `blocked`, taken when they last said no.
        bool pure_conditions = false;
        Quiet blocked;
    };
    struct SetInfo {
        SetLabel label;
        std::vector<detail::OrderTarget> after;
        std::vector<detail::OrderTarget> before;
        std::vector<std::unique_ptr<System>> conditions;
        std::vector<std::size_t> members;
    };

    std::size_t set_index(SetLabel label);
    void build(World& world);
    void targets(const detail::OrderTarget& t, std::vector<std::size_t>& out) const;
    void apply_pending(World& world);
    void gather_watches(World& world);
    bool inputs_changed(Gate& gate, std::uint64_t posts) const;
    bool holds(const Quiet& quiet, std::uint64_t posts) const;
    bool tick_only(World& world, Node& node);

    std::vector<Node> nodes_;
    std::vector<SetInfo> sets_;
    std::vector<std::pair<std::size_t, std::size_t>> edges_;
    ExecutorOptions options_;
    bool dirty_ = true;

    // Built on first run after a change.
    std::vector<std::size_t> order_;
    std::vector<std::vector<bool>> ancestors_;  // ancestors_[n][m]: m is ordered before n
    // Per-run scratch, kept to avoid allocating every frame.
    std::vector<std::int8_t> set_result_;
    std::vector<Tick> set_tick_;  // the tick at which each set's result of this run was found
    std::vector<std::size_t> pending_;
    std::vector<Gate> gates_;              // by run-order position
    std::vector<std::uint8_t> watched_;    // by run-order position: gated, with watches that tell
    Quiet settled_;  // every gate's last look, taken together: while it holds, all of them skip
    Watches watches_;
    std::uint64_t watched_generation_ = 0;
    const Tick* world_latest_ = nullptr;
    const Tick* world_tick_ = nullptr;
    const std::uint64_t* events_sent_ = nullptr;
    const std::uint64_t* clock_ = nullptr;  // the frame clock the alarms among the watches read
    std::size_t ran_ = 0;
};

}  // namespace engine
