/*
 * Test code steers the store through its public members: the flags make calls fail, while direct
 * access to the map bypasses both the flags and the write count.
 */
#pragma once
// In-memory settings store for tests, with failure injection.
#include "platform/settings_store.hpp"

#include <map>
#include <string>

namespace platform::fake {

class MemorySettingsStore final : public SettingsStore {
public:
    [[nodiscard]] SettingsResult<SettingsValue> get(std::string_view key, std::string_view name) override;
    [[nodiscard]] SettingsStatus set(std::string_view key, std::string_view name, const SettingsValue& value) override;
    [[nodiscard]] SettingsStatus remove_value(std::string_view key, std::string_view name) override;
    [[nodiscard]] SettingsStatus remove_key(std::string_view key) override;

    bool fail_reads = false;
    // Covers set() and both removals; a call failed this way leaves the map untouched.
    bool fail_writes = false;
    // Counts only set() calls that got past fail_writes, not removals.
    int writes = 0;

    // key (normalised) -> value name -> value
    std::map<std::string, std::map<std::string, SettingsValue>> keys;
};

}  // namespace platform::fake
