// A Windows path that is not valid UTF-16 (an unpaired surrogate, which the file system accepts)
// becomes text with the replacement character instead of ending the program: the standard
// library's own conversions throw on it.
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(WindowsPathText, an_unpaired_surrogate_becomes_the_replacement_character) {
    struct Case {
        std::wstring native;
        std::string text;
    };
    const Case cases[] = {
        {L"C:\\a\xD800z\\launcher.exe", "C:\\a\xEF\xBF\xBDz\\launcher.exe"},
        {L"C:\\\xDC00", "C:\\\xEF\xBF\xBD"},
        {L"C:\\Jos\x00E9\\\x65E5\x672C!", "C:\\Jos\xC3\xA9\\\xE6\x97\xA5\xE6\x9C\xAC!"},
        {L"\xD83C\xDFAE", "\xF0\x9F\x8E\xAE"},  // a pair, kept
    };
    for (const Case& c : cases) {
        const std::filesystem::path path(c.native);
        EXPECT_EQ(platform::path_text(path), c.text);
    }
}

TEST(WindowsPathText, text_becomes_the_utf16_path_never_through_the_ansi_code_page) {
    EXPECT_EQ(platform::path_from_text("C:\\Jos\xC3\xA9 \xE6\x97\xA5!").native(), std::wstring(L"C:\\Jos\x00E9 \x65E5!"));
}

}  // namespace
