// The per-user settings store on Windows: the registry's current-user hive itself. The registry
// already compares key and value names without regard to case and serialises writers, so every
// operation is one or two registry calls.
#include "platform/settings_store.hpp"
#include "platform/windows/win32.hpp"

#include <cstring>

namespace platform {
namespace {

using win32::Key;

// "a/b\\\\c\\" -> "a\\b\\c": the separators the store accepts, as the registry wants them. The
// case of the names is kept; the registry ignores it when it looks them up.
std::wstring registry_path(std::string_view key) {
    std::string out;
    // Starts true so that leading separators are dropped like repeated ones: "/a//b/" passes
    // through as "a\b\" and leaves as "a\b".
    bool last_separator = true;
    for (char c : key) {
        if (c == '/' || c == '\\') {
            if (!last_separator) out += '\\';
            last_separator = true;
            continue;
        }
        out += c;
        last_separator = false;
    }
    // Runs are already collapsed, so at most one separator can be left at the end.
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return win32::widen(out);
}

// Registry calls return their status instead of setting the thread's last error, so the code is
// passed in, and `what` says which step failed.
base::Unexpected<SettingsError> registry_error(std::string_view what, LONG code) {
    return base::unexpected(SettingsError{std::string(what) + ": " + win32::error_text(static_cast<DWORD>(code))});
}

// Registry data arrives as bytes; copying them avoids reading wchar_t through a pointer that may
// not be aligned for it. The division drops an odd last byte, so five bytes give two units.
std::wstring units_of(const std::vector<std::uint8_t>& bytes) {
    std::wstring units(bytes.size() / 2, L'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

// Turns raw registry data into a store value. A type without a case here, or a number whose data
// has the wrong length, gives nullopt and not an error. REG_EXPAND_SZ text keeps its %NAME%
// references unexpanded.
std::optional<SettingsValue> decode(DWORD type, const std::vector<std::uint8_t>& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // The registry does not guarantee a terminator on stored strings: there may be none,
            // one or several, so whatever zeros end the data are stripped.
            std::wstring units = units_of(data);
            while (!units.empty() && units.back() == L'\0') units.pop_back();
            return SettingsValue{type == REG_SZ ? SettingsType::string : SettingsType::expand_string,
                                 win32::narrow(units)};
        }
        case REG_MULTI_SZ: {
            std::wstring units = units_of(data);
            while (!units.empty() && units.back() == L'\0') units.pop_back();
            std::vector<std::string> items;
            // Without this test an empty list would come back as a list of one empty string.
            if (!units.empty()) {
                std::size_t start = 0;
                // Runs one step past the last unit, because stripping the zeros also took the last
                // item's terminator. For a,0,b the item "a" is added at i = 1 and "b" at i = 3,
                // the end.
                for (std::size_t i = 0; i <= units.size(); ++i) {
                    if (i == units.size() || units[i] == L'\0') {
                        items.push_back(win32::narrow(std::wstring_view(units).substr(start, i - start)));
                        start = i + 1;
                    }
                }
            }
            return SettingsValue{SettingsType::multi_string, std::move(items)};
        }
        case REG_DWORD:
            if (data.size() != 4) return std::nullopt;
            // Lowest byte first: 2C 01 00 00 reads as 0x12C, which is 300.
            return SettingsValue::dword(static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                                        static_cast<std::uint32_t>(data[2]) << 16 |
                                        static_cast<std::uint32_t>(data[3]) << 24);
        case REG_DWORD_BIG_ENDIAN:
            if (data.size() != 4) return std::nullopt;
            // The byte order is not remembered: the value becomes an ordinary dword, and setting
            // it again stores REG_DWORD.
            return SettingsValue::dword(static_cast<std::uint32_t>(data[3]) | static_cast<std::uint32_t>(data[2]) << 8 |
                                        static_cast<std::uint32_t>(data[1]) << 16 |
                                        static_cast<std::uint32_t>(data[0]) << 24);
        case REG_QWORD: {
            if (data.size() != 8) return std::nullopt;
            std::uint64_t v = 0;
            // Goes from the last byte to the first, since the highest byte is stored last.
            for (int i = 7; i >= 0; --i) v = v << 8 | data[static_cast<std::size_t>(i)];
            return SettingsValue::qword(v);
        }
        case REG_BINARY: return SettingsValue{SettingsType::binary, data};
        default: return std::nullopt;
    }
}

// Writes each unit low byte first, the order in which units_of copies it back: 0x20AC becomes AC
// 20.
void put_units(std::vector<std::uint8_t>& out, std::wstring_view units) {
    for (wchar_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(u) >> 8));
    }
}

// The counterpart of decode. `type` alone picks the registry type; if the variant holds some other
// alternative, the result is an empty string or list, zero, or no bytes.
std::pair<DWORD, std::vector<std::uint8_t>> encode(const SettingsValue& value) {
    std::vector<std::uint8_t> out;
    switch (value.type) {
        case SettingsType::string:
        case SettingsType::expand_string:
            if (const auto* text = std::get_if<std::string>(&value.data)) put_units(out, win32::widen(*text));
            // The explicit length of 1 matters: a view built from the literal alone would stop at
            // the zero and add nothing.
            put_units(out, std::wstring_view(L"\0", 1));
            return {value.type == SettingsType::string ? REG_SZ : REG_EXPAND_SZ, std::move(out)};
        case SettingsType::multi_string:
            if (const auto* items = std::get_if<std::vector<std::string>>(&value.data)) {
                for (const auto& item : *items) {
                    put_units(out, win32::widen(item));
                    put_units(out, std::wstring_view(L"\0", 1));
                }
            }
            // A further zero ends the list: "a" and "b" are stored as a,0,b,0,0, and an empty list
            // as a single zero.
            put_units(out, std::wstring_view(L"\0", 1));
            return {REG_MULTI_SZ, std::move(out)};
        case SettingsType::dword: {
            const auto* v = std::get_if<std::uint32_t>(&value.data);
            const std::uint32_t n = v ? *v : 0;
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
            return {REG_DWORD, std::move(out)};
        }
        case SettingsType::qword: {
            const auto* v = std::get_if<std::uint64_t>(&value.data);
            const std::uint64_t n = v ? *v : 0;
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
            return {REG_QWORD, std::move(out)};
        }
        case SettingsType::binary:
            if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value.data)) out = *bytes;
            return {REG_BINARY, std::move(out)};
    }
    return {REG_BINARY, std::move(out)};
}

// Keeps only the prefix between calls; each operation builds its full path and opens its own key,
// so there is no open handle or cached value to go stale.
class RegistrySettingsStore final : public SettingsStore {
public:
    explicit RegistrySettingsStore(std::wstring prefix) : prefix_(std::move(prefix)) {}

    [[nodiscard]] SettingsResult<SettingsValue> get(std::string_view key, std::string_view name) override {
        Key k;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path(key).c_str(), 0, KEY_QUERY_VALUE, k.out());
        // A missing key, like a missing value below, is an empty result and not an error.
        if (rc == ERROR_FILE_NOT_FOUND) return {};
        if (rc != ERROR_SUCCESS) return registry_error("cannot open the settings key", rc);
        const std::wstring value_name = win32::widen(name);
        // Values start in a 2048-byte buffer that grows to what the registry asks for.
        std::vector<std::uint8_t> data(2048);
        DWORD type = 0;
        for (;;) {
            // The call takes the buffer's capacity in `size` and overwrites it with the data's
            // length, so it is set afresh on each pass.
            DWORD size = static_cast<DWORD>(data.size());
            rc = RegQueryValueExW(k.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
            if (rc == ERROR_MORE_DATA) {
                // Another writer can enlarge the value between two calls, hence the loop. Doubling
                // ensures progress when the reported size is no larger than the buffer.
                data.resize(size > data.size() ? size : data.size() * 2);
                continue;
            }
            if (rc == ERROR_FILE_NOT_FOUND) return {};
            if (rc != ERROR_SUCCESS) return registry_error("cannot read the setting", rc);
            // Cut to the real length before decoding, because decode checks the exact size of
            // numbers.
            data.resize(size);
            return decode(type, data);
        }
    }

    [[nodiscard]] SettingsStatus set(std::string_view key, std::string_view name, const SettingsValue& value) override {
        Key k;
        // Opens the key if it exists, otherwise creates it together with any missing parents.
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, k.out(), nullptr);
        if (rc != ERROR_SUCCESS) return registry_error("cannot create the settings key", rc);
        const auto [type, data] = encode(value);
        rc = RegSetValueExW(k.get(), win32::widen(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        if (rc != ERROR_SUCCESS) return registry_error("cannot write the setting", rc);
        return {};
    }

    [[nodiscard]] SettingsStatus remove_value(std::string_view key, std::string_view name) override {
        Key k;
        // Opens and never creates, so removing a value from an absent key leaves no empty key
        // behind.
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path(key).c_str(), 0, KEY_SET_VALUE, k.out());
        if (rc == ERROR_FILE_NOT_FOUND) return {};
        if (rc != ERROR_SUCCESS) return registry_error("cannot open the settings key", rc);
        rc = RegDeleteValueW(k.get(), win32::widen(name).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return registry_error("cannot remove the setting", rc);
        return {};
    }

    [[nodiscard]] SettingsStatus remove_key(std::string_view key) override {
        // `p` includes the prefix and so can be non-empty for an empty key; the check below
        // therefore looks at the key alone.
        const std::wstring p = path(key);
        // The whole hive or the store's own root is never removed through a key that normalises to nothing.
        if (registry_path(key).empty()) return base::unexpected(SettingsError{"no key to remove"});
        // Deletes the key with all its subkeys and values; one that is already gone counts as
        // removed.
        const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, p.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return registry_error("cannot remove the settings key", rc);
        return {};
    }

private:
    // Joins without a stray separator when either side is empty. With both empty the path is
    // empty, which stands for the current-user root itself.
    std::wstring path(std::string_view key) const {
        std::wstring p = registry_path(key);
        if (prefix_.empty()) return p;
        return p.empty() ? prefix_ : prefix_ + L"\\" + p;
    }

    std::wstring prefix_;
};

}  // namespace

std::unique_ptr<SettingsStore> open_user_settings() { return std::make_unique<RegistrySettingsStore>(std::wstring()); }

std::unique_ptr<SettingsStore> open_settings_at(const std::filesystem::path& dir) {
    // The registry has no folders: a store of its own for a folder lives below one current-user
    // key named after the folder's path, with the path's separators made part of the name.
    std::wstring name = dir.native();
    // A backslash left in the name would split it into nested keys. "C:\Data\app" becomes the
    // single name "C__Data_app".
    for (wchar_t& c : name) {
        if (c == L'\\' || c == L'/' || c == L':') c = L'_';
    }
    return std::make_unique<RegistrySettingsStore>(L"Software\\Tovik\\Stores\\" + name);
}

}  // namespace platform
