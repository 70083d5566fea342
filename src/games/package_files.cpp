#include "games/package_files.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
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

// The entry's name, then its safe path; none when the name or the entry's kind is refused: the
// safe-path rule, a stored name holding a NUL, a link.
struct CheckedEntry {
    std::string name;
    std::optional<std::string> safe;
};

CheckedEntry check_entry(const PackageArchive& package, zip_uint64_t index) {
    zip_t* archive = package.handle();
    CheckedEntry out{entry_name(archive, index), std::nullopt};
    if (package.stored_name_holds_nul(index) || is_link_entry(archive, index)) return out;
    out.safe = safe_entry_path(out.name);
    return out;
}

std::optional<zip_uint64_t> find_release_file(const PackageArchive& package) {
    zip_t* archive = package.handle();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (package.stored_name_holds_nul(index)) continue;  // only libzip's reading of it may match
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
    const PackageArchive& package;
    zip_t* archive;
    const fs::path& target;
    // The entries that get the right to run, by their safe path.
    const std::vector<std::string_view>& executables;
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
        const auto [name, safe] = check_entry(package, index);
        if (!safe) return base::unexpected(text("install-error-unsafe-path", {{"path", name}}));

        // STEP 3: the release file says what the package is; it is no part of the installation.
        if (*safe == kReleaseFileName) return {};

        const fs::path relative = relative_path(*safe);
        const fs::path destination = target / relative;
        if (!name.empty() && is_separator(name.back())) return make_folder(relative, destination);
        const bool executable = std::find(executables.begin(), executables.end(), *safe) != executables.end();
        return write_file(file.get(), index, relative, destination, executable);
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
        if (!copied)
            return discard_partial(relative, fail("install-error-extract", destination, std::move(copied).error()));
        if (auto closed = out->close(); !closed)
            return discard_partial(relative,
                                   fail("install-error-extract", destination, std::move(closed).error().message));
        return {};
    }

    // A file that could not be written whole (the disk full, most often) is not left behind: half
    // a file takes the space the next attempt needs and is never of use.
    PackageStatus discard_partial(const fs::path& relative, base::Unexpected<std::string> failure) const {
        (void)platform::remove_file_below(target, relative);
        return failure;
    }

    // The sizes the archive declares, against the room left where they go: an archive that
    // expands far beyond its own size must not fill the disk before it fails.
    PackageStatus check_free_space() const {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        zip_uint64_t needed = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto size = declared_size(archive, static_cast<zip_uint64_t>(i));
            constexpr zip_uint64_t most = std::numeric_limits<zip_uint64_t>::max();
            if (size) needed = *size > most - needed ? most : needed + *size;
        }
        std::error_code ec;
        const fs::space_info space = fs::space(target, ec);
        if (ec || needed <= space.available) return {};
        const std::string error = std::make_error_code(std::errc::no_space_on_device).message() + " (" +
                                  std::to_string(needed) + " bytes needed, " + std::to_string(space.available) +
                                  " free)";
        return fail("install-error-extract", target, error);
    }

    PackageStatus run() const {
        if (auto room = check_free_space(); !room) return room;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i)
            if (auto step = entry(static_cast<zip_uint64_t>(i)); !step) return step;
        return {};
    }
};

// ---- The central directory as stored ----

// libzip gives entry names out as C strings and turns each NUL of a stored name into a space
// ("evil.dll\0.txt" reads as "evil.dll .txt"; other versions cut the name there), so such a name
// can never be told from its lookalike through libzip. The central directory is read here once
// more, with its own length fields; what it finds is then checked against what libzip read.

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kDirectoryRecordSize = 46;
constexpr std::uint16_t kUnicodePathField = 0x7075;  // Info-ZIP: the name again, in UTF-8
constexpr std::size_t kScanPiece = 64 * 1024;

std::uint64_t little_endian(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

bool has_signature(const std::uint8_t* p, std::uint8_t third, std::uint8_t fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Reads a source at given offsets, open for as long as the object lives.
class SourceScan {
public:
    explicit SourceScan(zip_source_t* source) : source_(source), open_(zip_source_open(source) == 0) {}
    SourceScan(const SourceScan&) = delete;
    SourceScan& operator=(const SourceScan&) = delete;
    ~SourceScan() {
        if (open_) zip_source_close(source_);
    }
    bool is_open() const noexcept { return open_; }

    // From the source's own account: libzip's buffer source of no bytes fails a seek to its end.
    std::optional<std::uint64_t> size() {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(source_, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
        return st.size;
    }
    bool read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
        if (zip_source_seek(source_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) return false;
        while (n > 0) {
            const zip_int64_t got = zip_source_read(source_, out, n);
            if (got <= 0) return false;
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    zip_source_t* source_;
    bool open_;
};

// The bytes from `begin` to `end` of a source, handed out in order, read a piece at a time.
class SequentialRead {
public:
    SequentialRead(SourceScan& scan, std::uint64_t begin, std::uint64_t end) : scan_(scan), next_(begin), end_(end) {}
    // The next `n` bytes, valid until the next call; null past the end or on a read failure.
    const std::uint8_t* take(std::size_t n) {
        if (buffer_.size() - at_ < n) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
            at_ = 0;
            const std::uint64_t missing = n - buffer_.size();
            if (missing > end_ - next_) return nullptr;
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(missing, kScanPiece), end_ - next_));
            const std::size_t had = buffer_.size();
            buffer_.resize(had + want);
            if (!scan_.read_at(next_, buffer_.data() + had, want)) return nullptr;
            next_ += want;
        }
        const std::uint8_t* out = buffer_.data() + at_;
        at_ += n;
        return out;
    }

private:
    SourceScan& scan_;
    std::uint64_t next_, end_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
};

struct StoredName {
    std::string raw;                // the central directory's bytes, all of them
    bool has_unicode_path = false;  // libzip then reads the name from that field instead
    bool holds_nul = false;         // in the name or in its UTF-8 copy
};

// The central directory's names in entry order; none when the directory cannot be found or read.
std::optional<std::vector<StoredName>> read_stored_names(SourceScan& scan, std::uint64_t size) {
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentSize));
    if (tail_size < kEndRecordSize) return std::nullopt;
    const std::uint64_t tail_start = size - tail_size;
    std::vector<std::uint8_t> tail(tail_size);
    if (!scan.read_at(tail_start, tail.data(), tail.size())) return std::nullopt;

    // The end record nearest the end whose comment reaches the end exactly, else the nearest one.
    std::optional<std::size_t> end_record;
    for (std::size_t i = tail_size - kEndRecordSize + 1; i-- > 0;) {
        if (!has_signature(&tail[i], 5, 6)) continue;
        if (!end_record) end_record = i;
        if (i + kEndRecordSize + little_endian(&tail[i + 20], 2) == tail_size) {
            end_record = i;
            break;
        }
    }
    if (!end_record) return std::nullopt;
    const std::uint8_t* end = &tail[*end_record];
    std::uint64_t entries = little_endian(end + 10, 2);
    std::uint64_t directory_size = little_endian(end + 12, 4);
    std::uint64_t directory_offset = little_endian(end + 16, 4);

    // A ZIP64 locator right before the end record: its record's counts are the ones that hold.
    const std::uint64_t end_at = tail_start + *end_record;
    if (end_at >= kZip64LocatorSize) {
        std::array<std::uint8_t, kZip64LocatorSize> locator{};
        if (scan.read_at(end_at - kZip64LocatorSize, locator.data(), locator.size()) &&
            has_signature(locator.data(), 6, 7)) {
            std::array<std::uint8_t, kZip64EndRecordSize> record{};
            if (!scan.read_at(little_endian(&locator[8], 8), record.data(), record.size()) ||
                !has_signature(record.data(), 6, 6))
                return std::nullopt;
            entries = little_endian(&record[32], 8);
            directory_size = little_endian(&record[40], 8);
            directory_offset = little_endian(&record[48], 8);
        }
    }
    if (directory_offset > size || directory_size > size - directory_offset) return std::nullopt;
    // Every record takes at least its fixed part; a count beyond that is no directory.
    if (entries > directory_size / kDirectoryRecordSize) return std::nullopt;

    std::vector<StoredName> names;
    names.reserve(static_cast<std::size_t>(entries));
    SequentialRead in(scan, directory_offset, directory_offset + directory_size);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint8_t* fixed = in.take(kDirectoryRecordSize);
        if (!fixed || !has_signature(fixed, 1, 2)) return std::nullopt;
        const auto name_size = static_cast<std::size_t>(little_endian(fixed + 28, 2));
        const auto extra_size = static_cast<std::size_t>(little_endian(fixed + 30, 2));
        const auto comment_size = static_cast<std::size_t>(little_endian(fixed + 32, 2));
        StoredName& name = names.emplace_back();
        const std::uint8_t* bytes = in.take(name_size);
        if (!bytes) return std::nullopt;
        name.raw.assign(reinterpret_cast<const char*>(bytes), name_size);
        name.holds_nul = name.raw.find('\0') != std::string::npos;
        const std::uint8_t* extra = in.take(extra_size);
        if (!extra) return std::nullopt;
        for (std::size_t at = 0; at + 4 <= extra_size;) {
            const auto id = static_cast<std::uint16_t>(little_endian(extra + at, 2));
            const auto field_size = static_cast<std::size_t>(little_endian(extra + at + 2, 2));
            if (field_size > extra_size - at - 4) break;
            if (id == kUnicodePathField) {
                name.has_unicode_path = true;
                // version byte and CRC-32, then the name
                for (std::size_t k = 5; k < field_size; ++k) name.holds_nul = name.holds_nul || extra[at + 4 + k] == 0;
            }
            at += 4 + field_size;
        }
        if (!in.take(comment_size)) return std::nullopt;
    }
    return names;
}
}  // namespace

// ---- PackageArchive ----

base::Result<PackageArchive, std::string> PackageArchive::open(zip_source_t* source) {
    const auto refused = [&](std::string message) {
        zip_source_free(source);
        return base::unexpected(std::move(message));
    };
    std::optional<std::vector<StoredName>> stored;
    {
        SourceScan scan(source);
        if (scan.is_open()) {
            const auto size = scan.size();
            // libzip opens zero bytes as an archive without entries, which no package is: a
            // package that decrypts to nothing is not an archive.
            if (size && *size == 0) return refused(zip_error_text(ZIP_ER_NOZIP));
            if (size) stored = read_stored_names(scan, *size);
        }
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return refused(std::move(message));
    }
    zip_error_fini(&error);

    // The directory read above must be the one libzip read: same entries, same names, where libzip
    // may have turned a NUL into a space or ended the name there.
    const auto same_name = [](std::string_view read, const std::string& raw) {
        if (read == std::string_view(raw).substr(0, raw.find('\0'))) return true;
        std::string spaced = raw;
        std::replace(spaced.begin(), spaced.end(), '\0', ' ');
        return read == spaced;
    };
    const auto inconsistent = [&] {
        zip_discard(archive);  // frees the source as well
        return base::unexpected(zip_error_text(ZIP_ER_INCONS));
    };
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (!stored || count < 0 || static_cast<std::uint64_t>(count) != stored->size()) return inconsistent();
    std::vector<std::uint64_t> names_with_nul;
    for (std::size_t i = 0; i < stored->size(); ++i) {
        const StoredName& name = (*stored)[i];
        if (!name.has_unicode_path) {
            const char* read = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
            if (!read || !same_name(read, name.raw)) return inconsistent();
        }
        if (name.holds_nul) names_with_nul.push_back(i);
    }
    return PackageArchive(archive, std::move(names_with_nul));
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

PackageArchive::PackageArchive(PackageArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), names_with_nul_(std::move(other.names_with_nul_)) {}

PackageArchive& PackageArchive::operator=(PackageArchive&& other) noexcept {
    if (this != &other) {
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        names_with_nul_ = std::move(other.names_with_nul_);
    }
    return *this;
}

bool PackageArchive::stored_name_holds_nul(std::uint64_t index) const noexcept {
    return std::binary_search(names_with_nul_.begin(), names_with_nul_.end(), index);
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
    const auto index = find_release_file(archive);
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

PackageStatus check_package_entries(const PackageArchive& archive) {
    const zip_int64_t count = zip_get_num_entries(archive.handle(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto [name, safe] = check_entry(archive, static_cast<zip_uint64_t>(i));
        if (!safe) return base::unexpected(text("install-error-unsafe-path", {{"path", name}}));
    }
    return {};
}

PackageStatus extract_package(const PackageArchive& archive, const fs::path& target, std::string_view exe) {
    const std::vector<std::string_view> executables{exe};
    if (auto extracted = Extraction{archive, archive.handle(), target, executables, Profile::install}.run();
        !extracted)
        return extracted;
    std::error_code ec;
    if (!fs::is_regular_file(target / utf8_path(exe), ec))
        return base::unexpected(text("install-error-missing-exe", {{"exe", std::string(exe)}}));
    return {};
}

PackageStatus extract_launcher_package(const PackageArchive& archive, const fs::path& staging,
                                       const std::vector<std::string_view>& executables) {
    return Extraction{archive, archive.handle(), staging, executables, Profile::launcher_update}.run();
}

}  // namespace tovik::games
