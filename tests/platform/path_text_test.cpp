// Paths as UTF-8 text and back, the same on every system for text that is valid UTF-8.
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathText, valid_text_comes_back_as_it_was_and_a_broken_byte_as_the_replacement_character) {
    struct Case {
        std::string text;
        std::string back;
    };
    const Case cases[] = {
        {"assets/images/logo.png", "assets/images/logo.png"},
        {"Jos\xC3\xA9 \xC3\x91o\xC3\xB1o/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E !/logo.png",
         "Jos\xC3\xA9 \xC3\x91o\xC3\xB1o/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E !/logo.png"},
        {"emoji \xF0\x9F\x8E\xAE.txt", "emoji \xF0\x9F\x8E\xAE.txt"},
        {"", ""},
        // A byte that starts no sequence, and a sequence cut short before the end.
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"end\xC3", "end\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::path_text(platform::path_from_text(c.text)), c.back) << c.text;
    }
}

TEST(PathText, the_parts_of_a_path_made_from_text_are_its_folders_and_file) {
    const auto path = platform::path_from_text("Jos\xC3\xA9/\xE6\x97\xA5!/settings.cfg");
    EXPECT_EQ(platform::path_text(path.filename()), "settings.cfg");
    EXPECT_EQ(platform::path_text(path.parent_path().filename()), "\xE6\x97\xA5!");
}

}  // namespace
