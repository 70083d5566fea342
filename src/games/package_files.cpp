#include "games/package_files.hpp"

#include <zip.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "core/json_reader.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {
namespace fs = std::filesystem;
namespace {

// Large enough that reading and writing cost few system calls per MiB.
constexpr std::size_t kCopyPiece = 256 * 1024;
// The release file is a few members of short text; a larger one is not read into memory.
constexpr std::uint64_t kMaxReleaseFileSize = 1024 * 1024;
constexpr std::string_view kInvalidChecksum = "Invalid checksum";
constexpr std::string_view kLargerThanDeclared = "File is larger than its declared uncompressed size";

enum class Profile { install, launcher_update };

std::string path_text(const fs::path& path) {
    return platform::path_text(path);
}

fs::path utf8_path(std::string_view text) { return platform::path_from_text(text); }

// The safe path's "/"-joined parts as a path of this system.
fs::path relative_path(std::string_view joined) {
    fs::path out;
    while (!joined.empty()) {
        const std::size_t slash = joined.find('/');
        out /= utf8_path(joined.substr(0, slash));
        joined = slash == std::string_view::npos ? std::string_view{} : joined.substr(slash + 1);
    }
    return out;
}

std::string text(std::string_view key) { return locale::translate(key); }
std::string text(std::string_view key, locale::FluentArgs args) { return locale::translate(key, args); }

// ---- The safe-path rule ----

constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// Moves past one run of non-separators and the separators after it.
std::string_view take_segment(std::string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view segment = rest.substr(0, end);
    rest.remove_prefix(end);
    return segment;
}

// The prefix of a Windows path (\\?\…, \\.\device, \\server\share, C:) and its root separator
// are removed from `rest`; true when there was one.
bool strip_prefix_and_root(std::string_view& rest) {
    bool found = false;
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        rest.remove_prefix(2);
        if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && is_separator(rest[1])) {
            const bool verbatim = rest[0] == '?';
            rest.remove_prefix(2);
            const std::string_view first = take_segment(rest);
            if (verbatim && first == "UNC") {
                if (!rest.empty()) rest.remove_prefix(1);
                (void)take_segment(rest);  // server
                if (!rest.empty()) rest.remove_prefix(1);
                (void)take_segment(rest);  // share
            }
        } else {
            (void)take_segment(rest);  // server
            if (!rest.empty()) rest.remove_prefix(1);
            (void)take_segment(rest);  // share
        }
        found = true;
    } else if (rest.size() >= 2 && rest[1] == ':' &&
               ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        rest.remove_prefix(2);
        found = true;
    }
    while (!rest.empty() && is_separator(rest.front())) {
        rest.remove_prefix(1);
        found = true;
    }
    return found;
}

bool is_reserved_device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 7> plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (std::string_view name : plain)
        if (equals_ignoring_ascii_case(stem, name)) return true;
    if (stem.size() < 4) return false;
    const std::string_view head = stem.substr(0, 3);
    if (!equals_ignoring_ascii_case(head, "COM") && !equals_ignoring_ascii_case(head, "LPT")) return false;
    const std::string_view digit = stem.substr(3);
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

bool is_valid_windows_file_name(std::string_view name) {
    if (name.empty()) return false;
    std::size_t utf16_units = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto cp = base::utf8::decode(name, i);
        if (!cp) return false;
        if (*cp < 0x20 || *cp == 0x7F) return false;
        switch (*cp) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '/':
            case '\\':
            case '|':
            case '?':
            case '*': return false;
            default: break;
        }
        utf16_units += *cp >= 0x10000 ? 2 : 1;
    }
    if (utf16_units >= 256) return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    std::string_view stem = name.substr(0, name.find_first_of(".:"));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
    return !is_reserved_device_name(stem);
}

// ---- Entries ----

class EntryFile {
public:
    explicit EntryFile(zip_file_t* file) : file_(file) {}
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;
    ~EntryFile() {
        if (file_) zip_fclose(file_);
    }
    zip_file_t* get() const noexcept { return file_; }

private:
    zip_file_t* file_;
};

std::string archive_error(zip_t* archive) { return zip_strerror(archive); }

// The reader's text for a failed read, with our own wording of the two faults a player may see.
std::string read_error(zip_file_t* file) {
    if (zip_error_code_zip(zip_file_get_error(file)) == ZIP_ER_CRC) return std::string(kInvalidChecksum);
    return zip_file_strerror(file);
}

// The entry's name as UTF-8: read as such when it is valid, else as code page 437. Empty when it
// cannot be decoded.
std::string entry_name(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    return name ? std::string(name) : std::string();
}

std::optional<zip_uint64_t> declared_size(zip_t* archive, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return st.size;
}

// Streams the entry's content to `sink` in pieces, to its end, so the reader checks the CRC-32;
// content past the declared size is refused before it is passed on.
template <class Sink>
base::Result<void, std::string> copy_entry(zip_file_t* file, zip_uint64_t size, Sink&& sink) {
    std::vector<std::byte> piece(kCopyPiece);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, piece.data(), piece.size());
        if (n < 0) return base::unexpected(read_error(file));
        if (n == 0) return {};
        total += static_cast<zip_uint64_t>(n);
        if (total > size) return base::unexpected(std::string(kLargerThanDeclared));
        if (auto written = sink(std::span<const std::byte>(piece.data(), static_cast<std::size_t>(n))); !written)
            return written;
    }
}

// A link stored in the archive (a Unix symbolic link, or a Windows reparse point) is never made.
bool is_link_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    constexpr zip_uint32_t kUnixTypeMask = 0170000, kUnixLink = 0120000;
    constexpr zip_uint32_t kWindowsReparsePoint = 0x400;
    if (system == ZIP_OPSYS_UNIX) return ((attributes >> 16) & kUnixTypeMask) == kUnixLink;
    if (system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS) return (attributes & kWindowsReparsePoint) != 0;
    return false;
}

std::optional<zip_uint64_t> find_release_file(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (entry_name(archive, index) == kReleaseFileName) return index;
    }
    return std::nullopt;
}

struct ReleaseInfo {
    std::string component;
    std::string arch;
    std::string version;
    std::string exe;
};

std::optional<std::string> read_release_file(zip_t* archive, zip_uint64_t index) {
    const auto size = declared_size(archive, index);
    if (!size || *size > kMaxReleaseFileSize) return std::nullopt;
    EntryFile file(zip_fopen_index(archive, index, 0));
    if (!file.get()) return std::nullopt;
    std::string content;
    auto read = copy_entry(file.get(), *size, [&](std::span<const std::byte> bytes) -> base::Result<void, std::string> {
        content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
    });
    if (!read || !base::utf8::is_valid(content)) return std::nullopt;
    return content;
}

std::optional<ReleaseInfo> parse_release_info(std::string_view content) {
    ReleaseInfo info;
    const std::array<json::Field, 4> fields{{
        {"component", true, [&](json::Reader& r) { return r.read_string(info.component); }},
        {"arch", true, [&](json::Reader& r) { return r.read_string(info.arch); }},
        {"version", true, [&](json::Reader& r) { return r.read_string(info.version); }},
        {"exe", true, [&](json::Reader& r) { return r.read_string(info.exe); }},
    }};
    // One object; the reader's array form of a record is not a release file.
    json::Reader probe(content);
    if (probe.peek() != '{') return std::nullopt;
    if (!json::read_document(content, "ReleaseInfo", fields)) return std::nullopt;
    return info;
}

// ---- Extraction ----

struct Extraction {
    zip_t* archive;
    const fs::path& target;
    std::string_view exe;
    Profile profile;

    // In the launcher-update profile the bare system or reader text; otherwise the keyed text.
    base::Unexpected<std::string> fail(std::string_view key, const fs::path& path, std::string error) const {
        if (profile == Profile::launcher_update) return base::unexpected(std::move(error));
        return base::unexpected(text(key, {{"path", path_text(path)}, {"error", std::move(error)}}));
    }

    PackageStatus entry(zip_uint64_t index) const {
        // STEP 1: open the entry, which reads its local header.
        EntryFile file(zip_fopen_index(archive, index, 0));
        if (!file.get()) {
            std::string error = archive_error(archive);
            if (profile == Profile::launcher_update) return base::unexpected(std::move(error));
            return base::unexpected(text("install-error-package-invalid", {{"error", std::move(error)}}));
        }

        // STEP 2: the name, below the target and never a link.
        const std::string name = entry_name(archive, index);
        const auto safe = safe_entry_path(name);
        if (!safe || is_link_entry(archive, index))
            return base::unexpected(text("install-error-unsafe-path", {{"path", name}}));

        // STEP 3: the release file says what the package is; it is no part of the installation.
        if (*safe == kReleaseFileName) return {};

        const fs::path relative = relative_path(*safe);
        const fs::path destination = target / relative;
        if (!name.empty() && is_separator(name.back())) return make_folder(relative, destination);
        return write_file(file.get(), index, relative, destination, *safe == exe);
    }

    PackageStatus make_folder(const fs::path& relative, const fs::path& destination) const {
        if (auto made = platform::create_folders_below(target, relative); !made)
            return fail("install-error-create", destination, std::move(made).error().message);
        return {};
    }

    PackageStatus write_file(zip_file_t* file, zip_uint64_t index, const fs::path& relative,
                             const fs::path& destination, bool executable) const {
        if (relative.has_parent_path()) {
            if (auto made = platform::create_folders_below(target, relative.parent_path()); !made)
                return fail("install-error-create", target / relative.parent_path(), std::move(made).error().message);
        }
        auto out = platform::create_file_below(target, relative, executable);
        if (!out) return fail("install-error-file-in-use", destination, std::move(out).error().message);

        const auto size = declared_size(archive, index);
        if (!size) return fail("install-error-extract", destination, archive_error(archive));
        auto copied = copy_entry(file, *size, [&](std::span<const std::byte> bytes) -> base::Result<void, std::string> {
            if (auto written = out->write(bytes); !written) return base::unexpected(std::move(written).error().message);
            return {};
        });
        if (!copied) return fail("install-error-extract", destination, std::move(copied).error());
        if (auto closed = out->close(); !closed)
            return fail("install-error-extract", destination, std::move(closed).error().message);
        return {};
    }

    PackageStatus run() const {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i)
            if (auto step = entry(static_cast<zip_uint64_t>(i)); !step) return step;
        return {};
    }
};

}  // namespace

// ---- PackageArchive ----

base::Result<PackageArchive, std::string> PackageArchive::open(zip_source_t* source) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        return base::unexpected(std::move(message));
    }
    zip_error_fini(&error);
    return PackageArchive(archive);
}

base::Result<PackageArchive, std::string> PackageArchive::open_memory(std::span<const std::byte> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return base::unexpected(std::move(message));
    }
    zip_error_fini(&error);
    return open(source);
}

base::Result<PackageArchive, std::string> PackageArchive::open_file(const fs::path& file) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    // The wide form, so a path outside the ANSI code page still opens.
    zip_source_t* source = zip_source_win32w_create(file.c_str(), 0, -1, &error);
#else
    zip_source_t* source = zip_source_file_create(file.c_str(), 0, -1, &error);
#endif
    if (!source) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return base::unexpected(std::move(message));
    }
    zip_error_fini(&error);
    return open(source);
}

PackageArchive::PackageArchive(PackageArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

PackageArchive& PackageArchive::operator=(PackageArchive&& other) noexcept {
    if (this != &other) {
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

PackageArchive::~PackageArchive() {
    if (archive_) zip_discard(archive_);
}

// ---- The operations ----

std::optional<std::string> safe_entry_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view rest = name;
    // Only at the start, where the depth is 0, can a prefix or root stand; it is dropped. Further
    // on, a drive ("C:") is a part with a colon and refused as a file name.
    (void)strip_prefix_and_root(rest);

    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const std::string_view part = take_segment(rest);
        while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        if (!is_valid_windows_file_name(part)) return std::nullopt;
        parts.push_back(part);
    }
    std::string joined;
    for (std::string_view part : parts) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined;
}

PackageStatus verify_package_release(const PackageArchive& archive,
                                     std::span<const std::string_view> accepted_components,
                                     const ManifestRelease& release) {
    const auto mismatch = [] { return base::unexpected(text("install-error-release-mismatch")); };
    const auto index = find_release_file(archive.handle());
    if (!index) return mismatch();
    const auto content = read_release_file(archive.handle(), *index);
    if (!content) return mismatch();
    const auto info = parse_release_info(*content);
    if (!info) return mismatch();

    bool component_accepted = false;
    for (std::string_view accepted : accepted_components)
        component_accepted = component_accepted || info->component == accepted;
    if (component_accepted && info->arch == release.arch && info->version == release.version &&
        info->exe == release.exe)
        return {};
    engine::log::warn("package metadata does not match the manifest: package {}/{}/{}/{}, manifest {}/{}/{}",
                      info->component, info->arch, info->version, info->exe, release.arch, release.version,
                      release.exe);
    return mismatch();
}

PackageStatus extract_package(const PackageArchive& archive, const fs::path& target, std::string_view exe) {
    if (auto extracted = Extraction{archive.handle(), target, exe, Profile::install}.run(); !extracted)
        return extracted;
    std::error_code ec;
    if (!fs::is_regular_file(target / utf8_path(exe), ec))
        return base::unexpected(text("install-error-missing-exe", {{"exe", std::string(exe)}}));
    return {};
}

PackageStatus extract_launcher_package(const PackageArchive& archive, const fs::path& staging, std::string_view exe) {
    return Extraction{archive.handle(), staging, exe, Profile::launcher_update}.run();
}

}  // namespace tovik::games
