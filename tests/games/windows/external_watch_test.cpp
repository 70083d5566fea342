// The process watch's name comparison on Windows, where the system's process snapshot keeps at
// most 260 UTF-16 units of an executable's name: only that much of a listed name is compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "games/external_watch.hpp"

namespace {

using tovik::games::ExternalGameWatch;
using Pids = std::vector<std::uint32_t>;

TEST(ExternalWatchWindows, a_name_is_compared_up_to_260_units_with_or_without_ascii_only) {
    const std::wstring ascii_kept = std::wstring(256, L'A') + L".EXE";              // 260 units
    const std::wstring other_kept = L"\u212A" + std::wstring(255, L'a') + L".exe";  // the Kelvin sign, 260 units
    ExternalGameWatch watch;
    watch.watched_names->names = {std::string(256, 'a') + ".exe", "k" + std::string(255, 'a') + ".exe"};
    const std::vector<platform::ProcessEntry> entries{
        {1, std::filesystem::path(L"C:\\games\\" + ascii_kept + L"-beyond")},
        {2, std::filesystem::path(L"C:\\games\\" + other_kept + L"-beyond")},
        {3, std::filesystem::path(L"C:\\games\\" + ascii_kept.substr(0, 259))},
    };
    tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan,
                                     [&](const platform::ProcessNameFilter&) { return entries; });
    EXPECT_EQ(watch.latest_scan->pids, (Pids{1, 2}));
}

}  // namespace
