/*
 * Checks which entities a query visits, in what order, and what it lets the caller read or write.
 * `Fixture` sets up five entities with different mixes of `A`, `B` and `C`, and the resulting
 * lists are compared in full, so a filter test checks the visiting order as well as the members.
 */
#include "engine/ecs/query.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace engine;

struct A {
    int v = 0;
};
struct B {
    int v = 0;
};
struct C {};

// e0: A      e1: A B      e2: B      e3: A C      e4: A B C
struct Fixture {
    World world;
    std::vector<Entity> e;
    Fixture() {
        e.push_back(world.spawn(A{0}));
        e.push_back(world.spawn(A{1}, B{1}));
        e.push_back(world.spawn(B{2}));
        e.push_back(world.spawn(A{3}, C{}));
        e.push_back(world.spawn(A{4}, B{4}, C{}));
    }
    // Puts the entity id in front of the given filters, so a test names filters only and gets ids
    // back in visiting order.
    template <class... Ts>
    std::vector<Entity> matches() {
        std::vector<Entity> out;
        for (Entity x : Query<Entity, Ts...>(world)) out.push_back(x);
        return out;
    }
    std::vector<Entity> pick(std::initializer_list<int> idx) {
        std::vector<Entity> out;
        for (int i : idx) out.push_back(e[i]);
        return out;
    }
};

TEST(Query, filters_select_the_matching_entities) {
    Fixture f;
    EXPECT_EQ(f.matches<>(), f.pick({0, 1, 2, 3, 4}));
    EXPECT_EQ(f.matches<With<A>>(), f.pick({0, 1, 3, 4}));
    EXPECT_EQ((f.matches<With<A>, With<B>>()), f.pick({1, 4}));
    EXPECT_EQ((f.matches<With<A>, Without<B>>()), f.pick({0, 3}));
    EXPECT_EQ(f.matches<Without<A>>(), f.pick({2}));
    // Of the three entities with `B`, e1 fails both halves of the `Or`: it has no `C`, and it does
    // have `A`.
    EXPECT_EQ((f.matches<With<B>, Or<With<C>, Without<A>>>()), f.pick({2, 4}));
    EXPECT_EQ((f.matches<With<A>, Without<C>>()), f.pick({0, 1}));
}

TEST(Query, optional_and_has_terms_never_exclude_an_entity) {
    Fixture f;
    std::vector<std::pair<int, bool>> seen;
    for (auto [a, b, has_c] : Query<const A, Optional<const B>, Has<C>>(f.world))
        seen.emplace_back(b ? b->v : -1, has_c);
    // -1 stands for a missing `B`; e2 does not appear at all, because the plain `A` term is still
    // required.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{-1, false}, {1, false}, {-1, true}, {4, true}}));

    for (auto [a, b] : Query<const A, Optional<B>>(f.world))
        if (b) (*b)->v += 100;
    EXPECT_EQ(f.world.get<B>(f.e[1])->v, 101);
    EXPECT_EQ(f.world.get<B>(f.e[2])->v, 2);  // not an A: untouched
}

TEST(Query, get_single_and_is_empty) {
    Fixture f;
    Query<const A, With<C>> ac(f.world);
    ASSERT_NE(ac.get(f.e[3]), nullptr);
    EXPECT_EQ(ac.get(f.e[3])->v, 3);
    // e1 is alive and has `A`, but `get` applies the filter too, and e1 has no `C`.
    EXPECT_EQ(ac.get(f.e[1]), nullptr);
    EXPECT_EQ(ac.single(), nullptr);  // two matches: nothing

    Query<Entity, With<B>, Without<A>> only_b(f.world);
    EXPECT_EQ(only_b.single(), std::optional<Entity>(f.e[2]));
    EXPECT_FALSE(only_b.is_empty());

    f.world.despawn(f.e[2]);
    // The same query object sees the despawn: it answers from the world as it is now, not as it
    // was when the query was built.
    EXPECT_FALSE(only_b.single().has_value());  // none: nothing
    EXPECT_TRUE(only_b.is_empty());
    EXPECT_EQ(Query<const A>(f.world).get(f.e[2]), nullptr);
}

TEST(Query, iteration_order_is_insertion_order_with_the_last_moved_into_a_removal) {
    World world;
    std::vector<Entity> e;
    for (int i = 0; i < 5; ++i) e.push_back(world.spawn(A{i}));
    // Taking 1 out of 0 1 2 3 4 moves 4 into the gap, giving 0 4 2 3; the insert then adds 1 at
    // the end.
    world.remove<A>(e[1]);
    world.insert(e[1], A{1});
    std::vector<int> order;
    for (const A& a : Query<const A>(world)) order.push_back(a.v);
    EXPECT_EQ(order, (std::vector<int>{0, 4, 2, 3, 1}));

    // Deterministic: the same operations give the same order in another world.
    World again;
    std::vector<Entity> e2;
    for (int i = 0; i < 5; ++i) e2.push_back(again.spawn(A{i}));
    again.remove<A>(e2[1]);
    again.insert(e2[1], A{1});
    std::vector<int> order2;
    for (const A& a : Query<const A>(again)) order2.push_back(a.v);
    EXPECT_EQ(order, order2);
}

TEST(Query, writes_through_mutable_access_land_in_the_world) {
    Fixture f;
    for (auto [a, b] : Query<A, const B>(f.world)) a->v += b.v * 10;
    // 1 + 1 * 10 for e1 and 4 + 4 * 10 for e4; e0 has no `B`, so the loop skips it.
    EXPECT_EQ(f.world.get<A>(f.e[1])->v, 11);
    EXPECT_EQ(f.world.get<A>(f.e[4])->v, 44);
    EXPECT_EQ(f.world.get<A>(f.e[0])->v, 0);
}

}  // namespace
