/*
 * Checks that the logger formats a line only when something will receive it, that captures record
 * lines whatever the maximum level, and that log files can be switched while running. The maximum
 * level and the log file are set through free functions and outlast the call, so each test sets
 * the level it depends on. Captures work by lifetime: a line is recorded while the object exists,
 * which is why several tests open an inner block.
 */
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using engine::log::Level;

// Counts how often a line's argument is turned into text.
struct Counted {
    // A pointer, because format() receives a const Counted and still has to raise a count that the
    // test can read afterwards.
    int* formatted;
};

}  // namespace

// The specialization has to be visible before the first log call that takes a Counted. Inheriting
// from the string_view formatter supplies parse(), so only format() is written here.
template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    auto format(const Counted& c, fmt::format_context& ctx) const {
        ++*c.formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace {

// A line that goes nowhere is not formatted; one below the maximum is as soon as a capture lives.
TEST(Log, a_line_below_the_maximum_is_formatted_only_while_a_capture_wants_it) {
    int formatted = 0;
    engine::log::set_max_level(Level::info);
    engine::log::debug("dropped {}", Counted{&formatted});
    EXPECT_EQ(formatted, 0);
    engine::log::info("kept {}", Counted{&formatted});
    EXPECT_EQ(formatted, 1);
    {
        engine::log::Capture capture;
        engine::log::debug("captured {}", Counted{&formatted});
        EXPECT_EQ(formatted, 2);
        EXPECT_TRUE(capture.contains(Level::debug, "captured counted"));
    }
    // The capture died with the block above, so debug is again below the info maximum and the
    // count stays at 2.
    engine::log::debug("dropped again {}", Counted{&formatted});
    EXPECT_EQ(formatted, 2);
    // Leaves the level at debug for tests that run later in the same process.
    engine::log::set_max_level(Level::debug);
}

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
    // The text was logged, but at info: contains() has to match the level as well as the text.
    EXPECT_FALSE(capture.contains(Level::error, "hello there"));
    EXPECT_TRUE(capture.contains_fragment(Level::error, "boo"));
}

TEST(Log, nested_captures_each_see_only_their_own_lifetime) {
    engine::log::Capture outer;
    engine::log::info("first");
    {
        engine::log::Capture inner;
        engine::log::info("second");
        // The inner capture misses "first", logged before it existed. It does not divert "second"
        // either, since the outer one ends up with both lines.
        EXPECT_EQ(inner.lines().size(), 1u);
    }
    EXPECT_EQ(outer.lines().size(), 2u);
}

TEST(Log, lines_from_other_threads_are_captured) {
    engine::log::Capture capture;
    std::thread t([] { engine::log::warn("from a worker"); });
    // Joining first guarantees the worker's line has been logged before the capture is searched.
    t.join();
    EXPECT_TRUE(capture.contains(Level::warning, "from a worker"));
}

}  // namespace

// The file receives the lines written after it is named, including below-warning ones, in a
// folder whose name is not ASCII; naming another file moves the lines there.
TEST(Log, lines_go_to_the_file_named_and_then_to_the_next_one) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::path(u8"tovik-log José 日本!");
    std::error_code ec;
    // Removes what an earlier run left, so old text cannot satisfy the searches below. The error
    // code overload keeps a failed removal from throwing.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    // Reads the file while the logger may still hold it open, so a line must have reached the file
    // by the time the log call returns. A file that cannot be opened reads as an empty string.
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    engine::log::set_max_level(Level::debug);
    ASSERT_TRUE(engine::log::write_also_to_file(folder / "first.log"));
    engine::log::info("into the first file: {}", 1);
    ASSERT_TRUE(engine::log::write_also_to_file(folder / "second.log"));
    engine::log::warn("into the second file");
    EXPECT_NE(read(folder / "first.log").find("into the first file: 1"), std::string::npos);
    EXPECT_EQ(read(folder / "first.log").find("into the second file"), std::string::npos);
    EXPECT_NE(read(folder / "second.log").find("into the second file"), std::string::npos);
    // The parent folder does not exist, so the call returns false. The second file must stay in
    // use, which the next line logged proves.
    EXPECT_FALSE(engine::log::write_also_to_file(folder / "no-such-folder" / "x.log"));
    engine::log::info("still logged after a refused file");
    EXPECT_NE(read(folder / "second.log").find("still logged after a refused file"), std::string::npos);
    fs::remove_all(folder, ec);  // Windows keeps the open second file; the rest goes
}
