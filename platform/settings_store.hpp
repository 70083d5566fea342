#pragma once
// The current user's settings store: keys named by backslash-separated paths ("Software\Tovik"),
// each holding named, typed values. It stands in for the per-user registry, with the same key paths
// and value types, so callers keep the typed rules (a number where a text is expected is "not there").
#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

enum class SettingsType { string, expand_string, multi_string, dword, qword, binary };

struct SettingsValue {
    SettingsType type = SettingsType::string;
    // string / expand_string: text; multi_string: list; dword / qword: number; binary: bytes.
    std::variant<std::string, std::vector<std::string>, std::uint32_t, std::uint64_t, std::vector<std::uint8_t>> data;

    static SettingsValue text(std::string s) { return {SettingsType::string, std::move(s)}; }
    static SettingsValue dword(std::uint32_t v) { return {SettingsType::dword, v}; }
    static SettingsValue qword(std::uint64_t v) { return {SettingsType::qword, v}; }
    bool operator==(const SettingsValue&) const = default;
};

struct SettingsError {
    std::string message;
};

// A value that may be absent (no such key or value), or why the store could not be used.
template <class T>
using SettingsResult = base::Result<std::optional<T>, SettingsError>;
using SettingsStatus = base::Result<void, SettingsError>;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The value, none when the key or the value does not exist; an error when the store can't be read.
    [[nodiscard]] virtual SettingsResult<SettingsValue> get(std::string_view key, std::string_view name) = 0;
    // Creates the key (and its parents) when missing and writes the value.
    [[nodiscard]] virtual SettingsStatus set(std::string_view key, std::string_view name,
                                             const SettingsValue& value) = 0;
    [[nodiscard]] virtual SettingsStatus remove_value(std::string_view key, std::string_view name) = 0;
    // Removes the key with all its values and sub-keys; removing a missing key succeeds.
    [[nodiscard]] virtual SettingsStatus remove_key(std::string_view key) = 0;
};

// The per-user store of this system (on Linux a file under the roaming data folder, written
// atomically and under a lock, so concurrent launchers never see half a file).
std::unique_ptr<SettingsStore> open_user_settings();
// The same kind of store kept in the given folder (tests, tools).
std::unique_ptr<SettingsStore> open_settings_at(const std::filesystem::path& dir);

// Key paths and value names are compared without regard to ASCII case, as the registry does.
std::string normalise_settings_key(std::string_view key);
std::string normalise_settings_name(std::string_view name);

}  // namespace platform
