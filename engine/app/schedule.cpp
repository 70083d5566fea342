/*
 * Turns registered systems and their ordering constraints into one run order, then walks it on the
 * calling thread, passing over gated systems whose inputs have not moved. Adding and configuring
 * only record data and mark the schedule dirty; the next run or order_names rebuilds the order,
 * the ancestor table and the watch lists. For each position a run first applies commands queued by
 * ancestors, then asks the gate, then the run conditions. What a fruitless look saw is remembered
 * per gate and for the whole schedule, so that a quiet frame compares a few counters instead of
 * walking the watches.
 */
#include "engine/app/schedule.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>

#include "engine/app/post_count.hpp"
#include "engine/log/log.hpp"

namespace engine {

namespace detail {
SetLabel anonymous_set() {
    // Anonymous group sets live under a type of their own, numbered from 1.
    struct AnonymousGroup {};
    static std::atomic<std::int64_t> counter{0};
    // The atomic increment gives each caller its own number, so two groups built at the same time
    // on different threads still get different sets.
    return SetLabel{type_index<AnonymousGroup>(), ++counter};
}
}  // namespace detail

// Finds the set by label or creates it empty, so a set may be configured before a system joins it,
// or the other way round. Creating one can reallocate sets_, so hold indices across calls, not
// references; indices stay valid because sets are not removed.
std::size_t Schedule::set_index(SetLabel label) {
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].label == label) return i;
    sets_.push_back(SetInfo{label, {}, {}, {}, {}});
    return sets_.size() - 1;
}

void Schedule::add(SystemConfigs configs) {
    std::size_t offset = nodes_.size();
    for (auto& n : configs.nodes()) {
        Node node;
        node.system = std::move(n.system);
        for (SetLabel s : n.sets) node.sets.push_back(set_index(s));
        node.after = std::move(n.after);
        node.before = std::move(n.before);
        node.conditions = std::move(n.conditions);
        node.gated = n.gated;
        nodes_.push_back(std::move(node));
        // Must follow the push_back: the new node's index is then the last one.
        for (std::size_t s : nodes_.back().sets) sets_[s].members.push_back(nodes_.size() - 1);
    }
    // A config numbers its nodes from 0. With 3 nodes already here, its edge (0, 1) becomes (3,
    // 4).
    for (auto [a, b] : configs.edges()) edges_.emplace_back(a + offset, b + offset);
    for (auto& [label, condition] : configs.group_conditions())
        sets_[set_index(label)].conditions.push_back(std::move(condition));
    dirty_ = true;
}

void Schedule::configure_set(SetConfig config) {
    SetInfo& s = sets_[set_index(config.label_)];
    for (auto& t : config.after_) s.after.push_back(t);
    for (auto& t : config.before_) s.before.push_back(t);
    for (auto& c : config.conditions_) s.conditions.push_back(std::move(c));
    dirty_ = true;
}

// Fills `out` with the nodes a target stands for. A set that is unknown or has no members yields
// nothing, and a system added several times yields each of its nodes.
void Schedule::targets(const detail::OrderTarget& t, std::vector<std::size_t>& out) const {
    out.clear();
    if (t.is_set) {
        for (const SetInfo& s : sets_)
            if (s.label == t.set) out = s.members;
        return;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].system->key() == t.system_key) out.push_back(i);
    // Ordering against a system of another schedule (or one never added) constrains nothing.
    if (out.empty()) log::debug("ordering target {:#x} is not in this schedule", t.system_key);
}

// Constraints become plain node-to-node edges, which are sorted topologically. The watches come
// last because gates are stored by position in the finished order.
void Schedule::build(World& world) {
    const std::size_t n = nodes_.size();
    for (auto& node : nodes_) {
        node.system->initialize(world);
        for (auto& c : node.conditions) c->initialize(world);
    }
    for (auto& s : sets_)
        for (auto& c : s.conditions) c->initialize(world);

    std::vector<std::vector<std::size_t>> succ(n);
    auto edge = [&](std::size_t a, std::size_t b) {
        // Self-edges are dropped, so a member of a set may be ordered after that same set: it then
        // waits for the other members instead of forming a cycle with itself.
        if (a != b) succ[a].push_back(b);
    };
    for (auto [a, b] : edges_) edge(a, b);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& t : nodes_[i].after) {
            targets(t, found);
            for (std::size_t m : found) edge(m, i);
        }
        for (const auto& t : nodes_[i].before) {
            targets(t, found);
            for (std::size_t m : found) edge(i, m);
        }
    }
    for (const SetInfo& s : sets_) {
        for (const auto& t : s.after) {
            targets(t, found);
            // Each member is paired with each target: 2 members after a set of 3 make 6 edges.
            for (std::size_t member : s.members)
                for (std::size_t m : found) edge(m, member);
        }
        for (const auto& t : s.before) {
            targets(t, found);
            for (std::size_t member : s.members)
                for (std::size_t m : found) edge(member, m);
        }
    }

    // Priority among systems that are ready at the same time: registration order, or a seeded
    // permutation when shuffling.
    std::vector<std::size_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) rank[i] = i;
    if (options_.shuffle_seed) {
        std::mt19937_64 rng(*options_.shuffle_seed);
        // Fisher-Yates shuffle: slot i - 1 swaps with a slot from 0 to i - 1, so rank stays a
        // permutation and no two systems tie.
        for (std::size_t i = n; i > 1; --i) std::swap(rank[i - 1], rank[rng() % i]);
    }

    std::vector<std::size_t> indegree(n, 0);
    // An edge listed twice counts twice here and is subtracted twice below, so duplicates do no
    // harm.
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b : succ[a]) ++indegree[b];
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.push_back(i);
    order_.clear();
    // Takes the ready node of lowest rank each time. With nodes 0, 1, 2 and the edge 2 to 0,
    // unshuffled, 1 and 2 are ready first, and the order becomes 1, 2, 0.
    while (!ready.empty()) {
        auto best = std::min_element(ready.begin(), ready.end(),
                                     [&](std::size_t x, std::size_t y) { return rank[x] < rank[y]; });
        std::size_t next = *best;
        ready.erase(best);
        order_.push_back(next);
        for (std::size_t b : succ[next])
            if (--indegree[b] == 0) ready.push_back(b);
    }
    // Nodes on a cycle never reach indegree 0 and stay out of the order. The names also include
    // systems that merely come after the cycle, since they are left waiting too.
    if (order_.size() != n) {
        std::string names;
        for (std::size_t i = 0; i < n; ++i)
            if (indegree[i] > 0) names += (names.empty() ? "" : ", ") + nodes_[i].system->name();
        log::error("system ordering has a cycle among: {}", names);
        std::abort();
    }

    // Ancestors in run order, for the sync points.
    ancestors_.assign(n, std::vector<bool>(n, false));
    // Walking in run order means a node's own row is complete before it is passed on to its
    // successors, so indirect ancestors are included.
    for (std::size_t idx : order_)
        for (std::size_t b : succ[idx]) {
            ancestors_[b][idx] = true;
            for (std::size_t m = 0; m < n; ++m)
                if (ancestors_[idx][m]) ancestors_[b][m] = true;
        }
    set_result_.assign(sets_.size(), -1);
    set_tick_.assign(sets_.size(), 0);
    pending_.reserve(n);
    dirty_ = false;
    gather_watches(world);
}

// Rebuilds the flat watch list, in which each gate owns the range from begin up to but not
// including end. It can run in the middle of a run: order_ is untouched, so positions stay valid,
// but what the gates remembered is lost.
void Schedule::gather_watches(World& world) {
    gates_.assign(order_.size(), Gate{});
    watched_.assign(order_.size(), 0);
    settled_ = Quiet{};
    watches_.clear();
    clock_ = nullptr;
    for (std::size_t pos = 0; pos < order_.size(); ++pos) {
        Node& node = nodes_[order_[pos]];
        if (!node.gated) continue;
        Gate& gate = gates_[pos];
        gate.begin = static_cast<std::uint32_t>(watches_.size());
        watched_[pos] = node.system->watch(world, watches_) ? 1 : 0;
        // Drops entries added before watch() said no. Such a system is treated as ungated, with
        // only its conditions deciding.
        if (!watched_[pos]) watches_.resize(gate.begin);
        gate.end = static_cast<std::uint32_t>(watches_.size());
        for (std::uint32_t i = gate.begin; i < gate.end; ++i) {
            const Watch::Kind kind = watches_[i].kind;
            // holds() compares this one pointer against the earliest alarm, so the Clock watches
            // must all read the same clock.
            if (kind == Watch::Kind::Clock) clock_ = watches_[i].value;
            gate.counts_events = gate.counts_events || kind == Watch::Kind::Events;
            gate.counts_posts = gate.counts_posts || kind == Watch::Kind::ThreadPosts;
        }
        if (watched_[pos]) gate.pure_conditions = tick_only(world, node);
        // Gathered again because a resource came or went: each gated system runs once more, which
        // is how one that reads a resource that just came (or went) sees it.
        gate.last_run = 0;
    }
    watched_generation_ = world.resource_generation();
    world_latest_ = world.latest_write_ptr();
    world_tick_ = world.change_tick_ptr();
    events_sent_ = world.events_sent_ptr();
}

// True when the node has at least one condition, its sets' included, and each can list its watches
// with nothing but ticks among them. Only then can a refusal be kept until the next write.
bool Schedule::tick_only(World& world, Node& node) {
    Watches found;
    const auto reads_ticks_only = [&](const std::unique_ptr<System>& condition) {
        found.clear();
        return condition->watch(world, found) &&
               std::all_of(found.begin(), found.end(), [](const Watch& w) { return w.kind == Watch::Kind::Tick; });
    };
    bool any = !node.conditions.empty();
    for (auto& c : node.conditions)
        if (!reads_ticks_only(c)) return false;
    for (std::size_t s : node.sets) {
        any = any || !sets_[s].conditions.empty();
        for (auto& c : sets_[s].conditions)
            if (!reads_ticks_only(c)) return false;
    }
    return any;
}

bool Schedule::holds(const Quiet& quiet, std::uint64_t posts) const {
    // The tick comparison is strict because a write in the same tick may have come after the look:
    // for a look at tick 40, a newest write of 39 holds and one of 40 does not. The clock may
    // equal `due`, as an alarm fires only once it is passed.
    return quiet.valid && *world_latest_ < quiet.tick && (quiet.events == Quiet::any || *events_sent_ == quiet.events) &&
           (quiet.posts == Quiet::any || posts == quiet.posts) && (!clock_ || *clock_ <= quiet.due);
}

bool Schedule::inputs_changed(Gate& gate, std::uint64_t posts) const {
    // Zero means not run since the watches were gathered, so the system is due whatever they say.
    if (gate.last_run == 0) return true;
    if (holds(gate.seen, posts)) return false;
    std::uint64_t due = ~std::uint64_t{0};
    for (std::uint32_t i = gate.begin; i < gate.end; ++i) {
        const Watch& w = watches_[i];
        switch (w.kind) {
            case Watch::Kind::Tick:
                if (*w.value > gate.last_run) return true;
                break;
            case Watch::Kind::Clock:
                if (*w.value > *w.than) return true;
                // Keeps the earliest alarm still ahead: with alarms at 500 and 300, the look
                // stands until the clock passes 300.
                due = std::min(due, *w.than);
                break;
            case Watch::Kind::Events:
                if (*w.value > *w.than) return true;
                break;
            case Watch::Kind::ThreadPosts:
                if (posts > *w.than) return true;
                break;
        }
    }
    // Nothing new. A write from now on is stamped with the current tick or a later one.
    gate.seen = Quiet{true, *world_tick_, gate.counts_events ? *events_sent_ : Quiet::any,
                      gate.counts_posts ? posts : Quiet::any, due};
    return false;
}

void Schedule::apply_pending(World& world) {
    // Applied in the order the systems ran, so later commands act on the result of earlier ones.
    for (std::size_t i : pending_) nodes_[i].system->apply_deferred(world);
    pending_.clear();
}

void Schedule::run(World& world) {
    if (dirty_) build(world);
    // Forgets the last run's set answers; -1 means not asked yet in this run.
    std::fill(set_result_.begin(), set_result_.end(), std::int8_t{-1});
    ran_ = 0;
    // While the schedule's gates all found nothing and nothing moved since, a quiet frame skips
    // each on this one flag, reading no gate. It is taken again after anything ran or was applied.
    std::uint64_t posts = thread_posts_so_far();
    bool settled = holds(settled_, posts);
    // What this run's looks found, for the next run: a gate skipped on the flag still sees what
    // the flag stood for.
    Quiet next{true, ~Tick{0}, Quiet::any, Quiet::any, ~std::uint64_t{0}};
    const auto follow = [&next](std::uint64_t& held, std::uint64_t seen) {
        if (seen == Quiet::any) return;
        if (held == Quiet::any) {
            held = seen;
        } else if (held != seen) {
            // One record cannot stand for two counts. If one gate looked at 7 posts and another at
            // 8, the next run has to ask the gates one by one.
            next.valid = false;
        }
    };
    const auto note = [&](const Quiet& q) {
        // The oldest look decides: for looks at ticks 50 and 48, a write at 49 must end the shared
        // quiet.
        next.tick = std::min(next.tick, q.tick);
        next.due = std::min(next.due, q.due);
        follow(next.events, q.events);
        follow(next.posts, q.posts);
    };
    for (std::size_t pos = 0; pos < order_.size(); ++pos) {
        const std::size_t idx = order_[pos];
        for (std::size_t p : pending_) {
            if (ancestors_[idx][p]) {
                apply_pending(world);
                settled = false;
                // Needed: pending_ was just emptied, so its iterators are no longer usable.
                break;
            }
        }
        // After the sync point: the commands applied there are among what a gated system reads.
        if (world.resource_generation() != watched_generation_) {
            gather_watches(world);
            settled = false;
            // Gates already passed in this run were reset too; a valid record would skip them next
            // time, before they had their fresh run.
            next.valid = false;
        }
        Gate& gate = gates_[pos];
        if (watched_[pos]) {
            if (settled) {
                note(settled_);
                continue;
            }
            // Read again because threads may post during the run. It is read before the look, so a
            // post arriving later still differs from the count remembered.
            posts = thread_posts_so_far();
            // Its conditions read only ticks: a count that moved cannot have turned them.
            if (holds(gate.blocked, posts)) {
                note(gate.blocked);
                continue;
            }
            if (!inputs_changed(gate, posts)) {
                note(gate.seen);
                continue;
            }
        }
        Node& node = nodes_[idx];
        bool run = true;
        Tick asked = *world_tick_;  // when the conditions that answered were asked
        for (std::size_t s : node.sets) {
            if (set_result_[s] < 0) {
                set_tick_[s] = *world_tick_;
                bool ok = true;
                // The call comes before `&& ok`, so each condition of the set runs even after one
                // said no. A node's own conditions below stop at the first no.
                for (auto& c : sets_[s].conditions) ok = c->run(world) && ok;
                set_result_[s] = ok ? 1 : 0;
            }
            run = run && set_result_[s] == 1;
            // A set's answer may be older than this moment. If it was asked at tick 10 and this
            // system is reached at 14, a write at 12 must reopen the question; remembering 14
            // would hide it.
            asked = std::min(asked, set_tick_[s]);
        }
        for (auto& c : node.conditions) run = run && c->run(world);
        if (!run) {
            if (watched_[pos] && gate.pure_conditions) {
                gate.blocked = Quiet{true, asked, Quiet::any, Quiet::any, ~std::uint64_t{0}};
                note(gate.blocked);
            } else if (watched_[pos]) {
                // These conditions may turn without a write, so they have to be asked again next
                // run.
                next.valid = false;
            }
            continue;
        }
        if (watched_[pos]) {
            next.valid = false;
            gate.blocked = Quiet{};
        }
        node.system->run(world);
        ++ran_;
        gate.last_run = node.system->last_run();
        if (node.system->has_deferred()) pending_.push_back(idx);
        // The system may itself have written, sent or posted something that later gates read.
        // Within a run the flag can only fall, not rise again.
        settled = settled && holds(settled_, thread_posts_so_far());
    }
    apply_pending(world);
    // Stored after the final commands; a write they made carries a tick that holds() will notice
    // next run.
    settled_ = next;
}

// Not a pure query: on a dirty schedule it initializes the systems against the world, and it
// aborts on an ordering cycle as run() does.
std::vector<std::string> Schedule::order_names(World& world) {
    if (dirty_) build(world);
    std::vector<std::string> names;
    for (std::size_t idx : order_) names.push_back(nodes_[idx].system->name());
    return names;
}

}  // namespace engine
