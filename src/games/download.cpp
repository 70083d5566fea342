/*
 * Turns a download job into the path of a proven package or a translated failure text.
 * run_download_task calls download, which checks the address, tries an earlier file at the package
 * path, and otherwise hands transfer_package a set of lambdas that open the partial file, report
 * progress and word the errors. Some of them capture download's locals by reference, so they must
 * not be called after it returns. A new package gets its final name only by the rename at the end,
 * once size and proof have passed.
 */
#include "games/download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/manifest.hpp"
#include "games/package_crypto.hpp"
#include "games/package_transfer.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {

namespace fs = std::filesystem;

std::filesystem::path downloads_dir() { return core::launcher_data_dir() / "downloads"; }

// Works byte by byte: "1.2+b/3" becomes "1.2_b_3", and a two-byte UTF-8 character becomes two
// underscores. Slashes never survive, so a version cannot add a folder to the package path.
std::string file_safe_version(std::string_view version) {
    std::string out;
    out.reserve(version.size());
    for (char c : version) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out.push_back(kept ? c : '_');
    }
    return out;
}

std::filesystem::path package_path(const std::filesystem::path& folder, const ManifestRelease& release) {
    return folder / fmt::format("{}-{}-{}.zip", GameId::id_text, file_safe_version(release.version), release.arch);
}

std::filesystem::path partial_path(const std::filesystem::path& package) {
    fs::path partial = package;
    // Only the last extension is replaced, so the dots inside a version stay: "x-1.2.3-y.zip"
    // becomes "x-1.2.3-y.zip.part".
    partial.replace_extension(".zip.part");
    return partial;
}

namespace {

using Clock = std::chrono::steady_clock;

std::string failure(std::string_view key, std::string error) {
    return locale::translate(key, {{"error", std::move(error)}});
}

// The file's digest, read in pieces; none when it cannot be opened or read.
std::optional<Sha256Digest> file_digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 hash;
    std::vector<char> buffer(package_piece_size);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes count: with
        // pieces of 4, a file of 10 bytes gives 4, 4 and 2.
        const auto n = static_cast<std::size_t>(in.gcount());
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
    }
    // Anything but a clean end of file gives no digest, so a half-read file is never compared.
    if (in.bad() || !in.eof()) return std::nullopt;
    return hash.finish();
}

// An earlier download at the package path is kept when it proves to be the release; otherwise it
// is deleted. True when it is kept.
bool reuse_earlier_download(const fs::path& package, const ManifestRelease& release) {
    std::error_code ec;
    // The link itself is looked at, not its target: a link here is neither reused nor deleted, and
    // a missing file ends here too.
    if (fs::symlink_status(package, ec).type() != fs::file_type::regular || ec) return false;
    const auto digest = file_digest(package);
    if (digest && prove_package(*digest, release)) return true;
    (void)platform::remove_own_file(package);
    return false;
}

// Downloads and proves the package; the package path or the finished failure text.
base::Result<fs::path, std::string> download(const DownloadJob& job) {
    const ManifestRelease& release = job.release;
    if (auto allowed = require_https_url(release.url, job.allow_insecure_http); !allowed)
        return base::unexpected(std::move(allowed).error());

    const fs::path folder = downloads_dir();
    const fs::path package = package_path(folder, release);
    if (reuse_earlier_download(package, release)) return package;

    if (auto made = platform::create_own_folder(folder); !made)
        return base::unexpected(failure("install-error-downloads-dir", made.error().message));

    const fs::path partial_name = partial_path(package).filename();
    const fs::path partial = folder / partial_name;
    bool created = false;  // the partial file is this transfer's own, to delete on failure
    auto last_progress = Clock::now();
    PackageTransfer transfer;
    transfer.url = release.url;
    transfer.allow_insecure_http = job.allow_insecure_http;
    transfer.timings = job.timings;
    transfer.ca_file = job.ca_file;
    transfer.release_size = release.size;
    transfer.open = [&]() -> base::Result<platform::OutputFile, std::string> {
        auto made = platform::create_file_below(folder, partial_name, false);
        if (!made) return base::unexpected(failure("install-error-write-download", std::move(made).error().message));
        created = true;
        // The period starts again once the file is open, so time spent connecting does not count
        // towards the first report.
        last_progress = Clock::now();
        return std::move(*made);
    };
    transfer.write_failed = [](std::string text) { return failure("install-error-disk-full", std::move(text)); };
    transfer.progress = [&](std::uint64_t received, std::uint64_t expected) {
        const auto now = Clock::now();
        // An unknown total would divide by zero. With a period of 100 ms, calls 30, 90 and 120 ms
        // after the last report send only the third.
        if (expected == 0 || now < last_progress || now - last_progress < job.timings.download_progress_period) return;
        last_progress = now;
        const float fraction = static_cast<float>(received) / static_cast<float>(expected);
        job.tasks.send(task::DownloadProgress{std::min(fraction, 1.0f)});
    };
    transfer.request_failed = [](std::string text) { return failure("install-error-download", std::move(text)); };
    transfer.connection_lost = [](std::string text) {
        return failure("install-error-connection-lost", std::move(text));
    };

    auto discard = [&](std::string text) {
        if (created) (void)platform::remove_own_file(partial);
        return base::unexpected(std::move(text));
    };
    auto came = transfer_package(transfer);
    if (!came) return discard(std::move(came).error());
    // A size of 0 in the release skips this check. It comes before the proof, so 990 bytes of 1000
    // are reported as incomplete.
    if (release.size != 0 && came->received != release.size)
        return discard(locale::translate("install-error-incomplete", {{"received", static_cast<double>(came->received)},
                                                                      {"total", static_cast<double>(release.size)}}));
    if (auto proved = prove_package(came->digest, release); !proved) return discard(std::move(proved).error());

    std::error_code ec;
    fs::rename(partial, package, ec);
    if (ec) return base::unexpected(failure("install-error-finish-download", ec.message()));
    // Sent past the period check, so progress ends at 1 even when the last report was held back.
    job.tasks.send(task::DownloadProgress{1.0f});
    return package;
}

}  // namespace

void run_download_task(DownloadJob job) {
    job.tasks.send(task::DownloadFinished{task::outcome(download(job))});
}

}  // namespace tovik::games
