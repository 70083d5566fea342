#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using engine::log::Level;

TEST(Log, capture_records_every_level_even_below_the_maximum) {
    engine::log::set_max_level(Level::warning);
    engine::log::Capture capture;
    engine::log::error("boom {}", 1);
    engine::log::warn("careful");
    engine::log::info("hello {}", "there");
    engine::log::debug("detail");
    engine::log::set_max_level(Level::debug);

    std::vector<engine::log::CapturedLine> expected{
        {Level::error, "boom 1"}, {Level::warning, "careful"}, {Level::info, "hello there"}, {Level::debug, "detail"}};
    EXPECT_EQ(capture.lines(), expected);
    EXPECT_TRUE(capture.contains(Level::info, "hello there"));
    EXPECT_FALSE(capture.contains(Level::error, "hello there"));
    EXPECT_TRUE(capture.contains_fragment(Level::error, "boo"));
}

TEST(Log, nested_captures_each_see_only_their_own_lifetime) {
    engine::log::Capture outer;
    engine::log::info("first");
    {
        engine::log::Capture inner;
        engine::log::info("second");
        EXPECT_EQ(inner.lines().size(), 1u);
    }
    EXPECT_EQ(outer.lines().size(), 2u);
}

TEST(Log, lines_from_other_threads_are_captured) {
    engine::log::Capture capture;
    std::thread t([] { engine::log::warn("from a worker"); });
    t.join();
    EXPECT_TRUE(capture.contains(Level::warning, "from a worker"));
}

}  // namespace
