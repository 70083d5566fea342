// The Windows URL handler: rundll32 from the system folder, with the shell's entry point and the
// address as two whole arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/url_handler.hpp"
#include "tests/support/env_guard.hpp"

namespace {

TEST(UrlHandler, is_rundll32_of_the_system_folder_whatever_the_search_path_holds) {
    tovik::testing::EnvGuard env;
    env.set("PATH", "C:\\nowhere");
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    ASSERT_GT(n, 0u);
    const auto command = platform::url_handler_command("https://www.toviktecnologia.com");
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->executable, std::filesystem::path(std::wstring(buffer, n)) / L"rundll32.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(command->executable));
    EXPECT_EQ(command->arguments,
              (std::vector<std::string>{"url.dll,FileProtocolHandler", "https://www.toviktecnologia.com"}));
}

}  // namespace
