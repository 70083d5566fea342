#include "platform/known_folders.hpp"

#include "platform/process_info.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> home_dir() {
    if (auto h = get_env("HOME"); h && !h->empty()) return fs::path(*h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> xdg_dir(const char* var, const char* fallback_below_home) {
    if (auto v = get_env(var); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
    if (auto h = home_dir()) return *h / fallback_below_home;
    return std::nullopt;
}

// A folder that exists, is a real folder (not a link), belongs to us and has no rights for others.
bool is_private_dir(const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool ensure_private_dir(const fs::path& p) {
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return is_private_dir(p);
}

}  // namespace

std::optional<fs::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> desktop_dir() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    // user-dirs.dirs holds lines like XDG_DESKTOP_DIR="$HOME/Desktop".
    if (auto config = roaming_app_data_dir()) {
        std::ifstream in(*config / "user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string prefix = "XDG_DESKTOP_DIR=\"";
            if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
            std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            if (value.rfind("$HOME", 0) == 0) return *home / fs::path(value.substr(5)).relative_path();
            if (fs::path(value).is_absolute()) return fs::path(value);
        }
    }
    return *home / "Desktop";
}

fs::path user_temp_dir() {
    // Decided once per process, so a fallback folder made below is reused rather than multiplied.
    static const fs::path chosen = [] {
        fs::path base = "/tmp";
        if (auto t = get_env("TMPDIR"); t && fs::path(*t).is_absolute()) base = *t;
        fs::path mine = base / ("tovik-" + std::to_string(getuid()));
        if (ensure_private_dir(mine)) return mine;
        // Someone else holds that name (or it is not private): use a fresh private folder instead.
        std::string templ = (base / ("tovik-" + std::to_string(getuid()) + "-XXXXXX")).string();
        if (char* made = mkdtemp(templ.data())) return fs::path(made);
        return mine;
    }();
    return chosen;
}

fs::path user_runtime_dir() {
    if (auto r = get_env("XDG_RUNTIME_DIR"); r && fs::path(*r).is_absolute() && is_private_dir(*r)) {
        return fs::path(*r);
    }
    // Below the user's own cache folder, where no other user can make the folder first: in a shared
    // temporary folder a name taken by someone else made each process pick a folder of its own, and
    // a second launcher then no longer found the first one's names.
    if (auto cache = xdg_dir("XDG_CACHE_HOME", ".cache")) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(*cache, ec))) {
            fs::create_directories(*cache, ec);
            fs::permissions(*cache, fs::perms::owner_all, ec);
        }
        fs::path run = *cache / "tovik-run";
        ensure_private_dir(run);
        return run;
    }
    fs::path run = user_temp_dir() / "run";
    ensure_private_dir(run);
    return run;
}

std::optional<std::string> runtime_dir_problem() {
    const fs::path run = user_runtime_dir();
    struct stat st {};
    if (lstat(run.c_str(), &st) != 0) return "the runtime folder " + run.string() + " cannot be made";
    if (!S_ISDIR(st.st_mode)) return "the runtime folder " + run.string() + " is not a folder";
    if (st.st_uid != getuid()) return "the runtime folder " + run.string() + " belongs to another user";
    if ((st.st_mode & 077) != 0) return "the runtime folder " + run.string() + " is open to other users";
    return std::nullopt;
}

fs::path game_install_root() {
    // The user's own data folder; unlike the Windows rule no drive variable takes part.
    if (auto local = local_app_data_dir()) return *local;
    return user_temp_dir();
}

}  // namespace platform
