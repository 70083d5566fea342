// The per-user settings store on Linux: one JSON document in the roaming data folder,
//   { "keys": { "<key path>": { "<value name>": { "type": "string", "data": ... } } } }
// Every change re-reads the file under an advisory lock, applies itself, and replaces the file
// through a private temporary file and a rename, so a reader never sees half a file and two
// processes never lose each other's writes.
#include "platform/known_folders.hpp"
#include "platform/settings_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {
namespace fs = std::filesystem;
using nlohmann::json;

std::string normalise_settings_key(std::string_view key) {
    std::string out;
    bool last_sep = true;
    for (char c : key) {
        if (c == '/' || c == '\\') {
            if (!last_sep) out += '\\';
            last_sep = true;
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        last_sep = false;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string normalise_settings_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

const char* type_name(SettingsType t) {
    switch (t) {
        case SettingsType::string: return "string";
        case SettingsType::expand_string: return "expand_string";
        case SettingsType::multi_string: return "multi_string";
        case SettingsType::dword: return "dword";
        case SettingsType::qword: return "qword";
        case SettingsType::binary: return "binary";
    }
    return "string";
}

std::optional<SettingsValue> value_from_json(const json& j) {
    if (!j.is_object() || !j.contains("type") || !j.contains("data") || !j["type"].is_string()) return std::nullopt;
    const std::string t = j["type"].get<std::string>();
    const json& d = j["data"];
    if ((t == "string" || t == "expand_string") && d.is_string()) {
        return SettingsValue{t == "string" ? SettingsType::string : SettingsType::expand_string, d.get<std::string>()};
    }
    if (t == "multi_string" && d.is_array()) {
        std::vector<std::string> items;
        for (const auto& e : d) {
            if (!e.is_string()) return std::nullopt;
            items.push_back(e.get<std::string>());
        }
        return SettingsValue{SettingsType::multi_string, std::move(items)};
    }
    if (t == "dword" && d.is_number_unsigned() && d.get<std::uint64_t>() <= 0xffffffffu) {
        return SettingsValue{SettingsType::dword, static_cast<std::uint32_t>(d.get<std::uint64_t>())};
    }
    if (t == "qword" && d.is_number_unsigned()) return SettingsValue{SettingsType::qword, d.get<std::uint64_t>()};
    if (t == "binary" && d.is_array()) {
        std::vector<std::uint8_t> bytes;
        for (const auto& e : d) {
            if (!e.is_number_unsigned() || e.get<std::uint64_t>() > 255) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
        }
        return SettingsValue{SettingsType::binary, std::move(bytes)};
    }
    return std::nullopt;
}

json value_to_json(const SettingsValue& v) {
    json j;
    j["type"] = type_name(v.type);
    std::visit([&](const auto& d) { j["data"] = d; }, v.data);
    return j;
}

SettingsError os_error(const std::string& what) { return {what + ": " + std::strerror(errno)}; }

class FileSettingsStore final : public SettingsStore {
public:
    explicit FileSettingsStore(fs::path dir) : dir_(std::move(dir)) {}

    SettingsResult<SettingsValue> get(std::string_view key, std::string_view name) override {
        auto doc = read();
        if (!doc) return {std::nullopt, doc.error};
        const json& keys = (*doc.value)["keys"];
        auto k = keys.find(normalise_settings_key(key));
        if (k == keys.end() || !k->is_object()) return {};
        auto v = k->find(normalise_settings_name(name));
        if (v == k->end()) return {};
        return {value_from_json(*v), std::nullopt};
    }

    SettingsStatus set(std::string_view key, std::string_view name, const SettingsValue& value) override {
        return modify([&](json& keys) { keys[normalise_settings_key(key)][normalise_settings_name(name)] = value_to_json(value); });
    }

    SettingsStatus remove_value(std::string_view key, std::string_view name) override {
        return modify([&](json& keys) {
            auto k = keys.find(normalise_settings_key(key));
            if (k != keys.end() && k->is_object()) k->erase(normalise_settings_name(name));
        });
    }

    SettingsStatus remove_key(std::string_view key) override {
        const std::string k = normalise_settings_key(key);
        return modify([&](json& keys) {
            for (auto it = keys.begin(); it != keys.end();) {
                const std::string& name = it.key();
                if (name == k || name.rfind(k + "\\", 0) == 0) {
                    it = keys.erase(it);
                } else {
                    ++it;
                }
            }
        });
    }

private:
    struct Doc {
        std::optional<json> value;
        std::optional<SettingsError> error;
        explicit operator bool() const { return value.has_value(); }
    };

    fs::path file() const { return dir_ / "settings.json"; }

    // A missing or unreadable-as-JSON file is an empty store: nothing in it can be trusted anyway.
    Doc read() const {
        int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT) return {json{{"keys", json::object()}}, std::nullopt};
            return {std::nullopt, os_error("cannot open " + file().string())};
        }
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_object()) {
            doc = json{{"keys", json::object()}};
        }
        return {std::move(doc), std::nullopt};
    }

    SettingsStatus modify(const std::function<void(json&)>& change) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec) return SettingsError{"cannot create " + dir_.string() + ": " + ec.message()};
        ::chmod(dir_.c_str(), 0700);
        int lock = ::open((dir_ / "settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) return os_error("cannot lock the settings");
        ::flock(lock, LOCK_EX);
        SettingsStatus status = modify_locked(change);
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return status;
    }

    SettingsStatus modify_locked(const std::function<void(json&)>& change) {
        auto doc = read();
        if (!doc) return doc.error;
        change((*doc.value)["keys"]);
        const std::string text = doc.value->dump(2) + "\n";
        std::string tmp = (dir_ / "settings.json.XXXXXX").string();
        int fd = ::mkstemp(tmp.data());  // created 0600
        if (fd < 0) return os_error("cannot write the settings");
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                SettingsError e = os_error("cannot write the settings");
                ::close(fd);
                ::unlink(tmp.c_str());
                return e;
            }
            done += static_cast<std::size_t>(w);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            SettingsError e = os_error("cannot write the settings");
            ::unlink(tmp.c_str());
            return e;
        }
        if (::rename(tmp.c_str(), file().c_str()) != 0) {
            SettingsError e = os_error("cannot replace the settings");
            ::unlink(tmp.c_str());
            return e;
        }
        return std::nullopt;
    }

    fs::path dir_;
};

}  // namespace

std::unique_ptr<SettingsStore> open_user_settings() {
    fs::path root = roaming_app_data_dir().value_or(user_temp_dir());
    return std::make_unique<FileSettingsStore>(root / "tovik-settings");
}

std::unique_ptr<SettingsStore> open_settings_at(const std::filesystem::path& dir) {
    return std::make_unique<FileSettingsStore>(dir);
}

}  // namespace platform
