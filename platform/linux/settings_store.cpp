// The per-user settings store on Linux: one JSON document in the roaming data folder,
//   { "keys": { "<key path>": { "<value name>": { "type": "string", "data": ... } } } }
// Every change re-reads the file under an advisory lock, applies itself, and replaces the file
// through a private temporary file and a rename, so a reader never sees half a file and two
// processes never lose each other's writes.
#include "platform/known_folders.hpp"
#include "platform/safe_files.hpp"
#include "platform/settings_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL_log.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

namespace platform {
namespace fs = std::filesystem;
using nlohmann::json;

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

// The store holds a handful of small values (the language, the installed-apps entry); a file
// past this size was not written by us and is treated as damaged rather than parsed.
constexpr off_t kMaxSettingsFileSize = 1 << 20;

// What identifies one version of the file: a rename, a rewrite or a change of size shows here.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

class FileSettingsStore final : public SettingsStore {
public:
    explicit FileSettingsStore(fs::path dir) : dir_(std::move(dir)) {}

    [[nodiscard]] SettingsResult<SettingsValue> get(std::string_view key, std::string_view name) override {
        auto doc = read();
        if (!doc) return base::unexpected(*doc.error);
        const json& keys = (*doc.value)["keys"];
        auto k = keys.find(normalise_settings_key(key));
        if (k == keys.end() || !k->is_object()) return std::optional<SettingsValue>();
        auto v = k->find(normalise_settings_name(name));
        if (v == k->end()) return std::optional<SettingsValue>();
        return value_from_json(*v);
    }

    [[nodiscard]] SettingsStatus set(std::string_view key, std::string_view name, const SettingsValue& value) override {
        return modify([&](json& keys) {
            keys[normalise_settings_key(key)][normalise_settings_name(name)] = value_to_json(value);
        });
    }

    [[nodiscard]] SettingsStatus remove_value(std::string_view key, std::string_view name) override {
        return modify([&](json& keys) {
            auto k = keys.find(normalise_settings_key(key));
            if (k != keys.end() && k->is_object()) k->erase(normalise_settings_name(name));
        });
    }

    [[nodiscard]] SettingsStatus remove_key(std::string_view key) override {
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
        bool damaged = false;  // the file is there but holds no store: it must not be overwritten unseen
        explicit operator bool() const { return value.has_value(); }
    };

    fs::path file() const { return dir_ / "settings.json"; }

    static json empty_doc() { return json{{"keys", json::object()}}; }

    // A missing file is an empty store; a damaged one reads as empty too but is kept aside before
    // the next write. The parsed content is kept until the file changes.
    Doc read() {
        // Non-blocking: a FIFO planted at the file must not hang the reader.
        int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) return {empty_doc(), std::nullopt};
            return {std::nullopt, os_error("cannot open " + file().string())};
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            SettingsError e = os_error("cannot open " + file().string());
            ::close(fd);
            return {std::nullopt, e};
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            return {std::nullopt, SettingsError{file().string() + " is not a regular file"}};
        }
        const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        {
            std::lock_guard lock(cache_mutex_);
            if (cached_ && cached_stamp_ == stamp) {
                ::close(fd);
                return *cached_;
            }
        }
        Doc doc = parse(fd, st.st_size);
        ::close(fd);
        if (doc.value || doc.damaged) {
            std::lock_guard lock(cache_mutex_);
            cached_ = doc;
            cached_stamp_ = stamp;
        }
        return doc;
    }

    static Doc parse(int fd, off_t size) {
        if (size > kMaxSettingsFileSize) return {empty_doc(), std::nullopt, true};
        std::string text;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                // Not the end of the file: reading on would take a part for the whole.
                return {std::nullopt, os_error("cannot read the settings")};
            }
            text.append(buf, static_cast<std::size_t>(n));
            if (text.size() > static_cast<std::size_t>(kMaxSettingsFileSize)) return {empty_doc(), std::nullopt, true};
        }
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_object()) {
            return {empty_doc(), std::nullopt, true};
        }
        return {std::move(doc), std::nullopt};
    }

    // Moves a damaged file out of the way under a name of its own, so that whatever it still
    // holds can be recovered by hand instead of being replaced by a file of one value.
    [[nodiscard]] SettingsStatus keep_damaged_file_aside() const {
        const std::string aside = file().string() + ".damaged-" + std::to_string(std::time(nullptr));
        if (::rename(file().c_str(), aside.c_str()) != 0)
            return base::unexpected(os_error("cannot keep the damaged settings aside"));
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "The settings file could not be read; it was kept as %s",
                    aside.c_str());
        return {};
    }

    [[nodiscard]] SettingsStatus modify(const std::function<void(json&)>& change) {
        // A folder that is a link, another user's, or open to others' writes is refused: they could
        // swap the file between our read and our rename.
        if (auto made = create_own_folder(dir_); !made)
            return base::unexpected(SettingsError{"cannot use " + dir_.string() + ": " + made.error().message});
        int lock = ::open((dir_ / "settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) return base::unexpected(os_error("cannot lock the settings"));
        ::flock(lock, LOCK_EX);
        SettingsStatus status = modify_locked(change);
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return status;
    }

    [[nodiscard]] SettingsStatus modify_locked(const std::function<void(json&)>& change) {
        auto doc = read();
        if (!doc) return base::unexpected(*doc.error);
        if (doc.damaged) {
            if (auto kept = keep_damaged_file_aside(); !kept) return kept;
        }
        change((*doc.value)["keys"]);
        const std::string text = doc.value->dump(2) + "\n";
        std::string tmp = (dir_ / "settings.json.XXXXXX").string();
        int fd = ::mkstemp(tmp.data());  // created 0600
        if (fd < 0) return base::unexpected(os_error("cannot write the settings"));
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                SettingsError e = os_error("cannot write the settings");
                ::close(fd);
                ::unlink(tmp.c_str());
                return base::unexpected(std::move(e));
            }
            done += static_cast<std::size_t>(w);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            SettingsError e = os_error("cannot write the settings");
            ::unlink(tmp.c_str());
            return base::unexpected(std::move(e));
        }
        if (::rename(tmp.c_str(), file().c_str()) != 0) {
            SettingsError e = os_error("cannot replace the settings");
            ::unlink(tmp.c_str());
            return base::unexpected(std::move(e));
        }
        return {};
    }

    fs::path dir_;
    std::mutex cache_mutex_;
    std::optional<Doc> cached_;
    FileStamp cached_stamp_;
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
