// The Windows child-process service hands the caller's standard handles to the child, as the Linux
// one does: a game client's output goes where the launcher's goes.
#include "tests/platform/windows/windows_test_support.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using tovik_test::start_helper;
namespace fs = std::filesystem;

void write_to(DWORD which, const std::string& text) {
    DWORD written = 0;
    const HANDLE h = GetStdHandle(which);
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) std::exit(3);
}

TEST(DISABLED_Helper, write_to_standard_output_and_error) {
    write_to(STD_OUTPUT_HANDLE, "tovik-child-out\n");
    write_to(STD_ERROR_HANDLE, "tovik-child-err\n");
    std::exit(0);
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The test's own standard output and error are files for the time of the start; the handles are
// made without the inherit flag, so only the service's own copies can reach the child.
TEST(ChildProcess, the_child_writes_to_the_callers_standard_output_and_error) {
    tovik_test::TempDir dir;
    const fs::path out_file = dir.path / "out.txt";
    const fs::path err_file = dir.path / "err.txt";
    const auto open = [](const fs::path& file) {
        return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = open(out_file);
    const HANDLE err = open(err_file);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    const HANDLE old_out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE old_err = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    auto child = start_helper("DISABLED_Helper.write_to_standard_output_and_error", {});
    SetStdHandle(STD_OUTPUT_HANDLE, old_out);
    SetStdHandle(STD_ERROR_HANDLE, old_err);
    const auto status = child.wait();
    CloseHandle(out);
    CloseHandle(err);
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(read_all(out_file).find("tovik-child-out"), std::string::npos) << read_all(out_file);
    EXPECT_NE(read_all(err_file).find("tovik-child-err"), std::string::npos) << read_all(err_file);
    EXPECT_EQ(read_all(out_file).find("tovik-child-err"), std::string::npos);
}

}  // namespace
