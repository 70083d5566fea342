/*
 * Each operation checks its failure flag first, then works on a nested map under the normalised
 * key and name, so spellings that normalise alike reach the same entry. A missing key or value is
 * no error: reads succeed with an empty optional and removals succeed unchanged.
 */
#include "platform/fake/memory_settings_store.hpp"

namespace platform::fake {
SettingsResult<SettingsValue> MemorySettingsStore::get(std::string_view key, std::string_view name) {
    if (fail_reads) return base::unexpected(SettingsError{"injected read failure"});
    auto k = keys.find(normalise_settings_key(key));
    if (k == keys.end()) return std::optional<SettingsValue>();
    auto v = k->second.find(normalise_settings_name(name));
    if (v == k->second.end()) return std::optional<SettingsValue>();
    return std::optional<SettingsValue>(v->second);
}

SettingsStatus MemorySettingsStore::set(std::string_view key, std::string_view name, const SettingsValue& value) {
    if (fail_writes) return base::unexpected(SettingsError{"injected write failure"});
    ++writes;
    // Both levels are created on demand, and an existing value is overwritten.
    keys[normalise_settings_key(key)][normalise_settings_name(name)] = value;
    return {};
}

SettingsStatus MemorySettingsStore::remove_value(std::string_view key, std::string_view name) {
    if (fail_writes) return base::unexpected(SettingsError{"injected write failure"});
    auto k = keys.find(normalise_settings_key(key));
    if (k != keys.end()) k->second.erase(normalise_settings_name(name));
    return {};
}

SettingsStatus MemorySettingsStore::remove_key(std::string_view key) {
    if (fail_writes) return base::unexpected(SettingsError{"injected write failure"});
    const std::string k = normalise_settings_key(key);
    for (auto it = keys.begin(); it != keys.end();) {
        // The added separator limits the prefix match to subkeys: with k as a\b, the key a\b\c
        // goes too, but a\bc stays.
        if (it->first == k || it->first.rfind(k + "\\", 0) == 0) {
            it = keys.erase(it);
        } else {
            ++it;
        }
    }
    return {};
}

}  // namespace platform::fake
