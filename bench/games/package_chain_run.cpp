// One timed run of the game package's way from a loopback HTTPS server to an installed game, for
// bench/games/package-chain-bench.sh, which sets it against curl + sha256sum + unzip of the same
// archive unencrypted. Two modes:
//
//   package_chain_run make DIR MIB
//     writes DIR/plain.zip (about MIB MiB as stored: mostly noise in entries of varied size, some
//     DEFLATE-compressed text, a sub-folder) and DIR/package.zip, the same archive encrypted under
//     the program's cipher key; prints the release's sha256=, signature= and size= lines.
//   package_chain_run run URL CA_FILE SHA256 SIGNATURE SIZE GAME_DIR
//     downloads the release with run_download_task into the downloads folder (XDG_DATA_HOME picks
//     it), installs it into GAME_DIR with install_package_into and prints each phase's time and
//     the peak resident memory: of the whole process, and the install's own (the peak is reset
//     before it starts).
//
// The program links the test key library, so packages made here pass the download's signature
// check and the install's decryption. Linux only (the peaks are read from /proc).
#include <sodium.h>
#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/install.hpp"
#include "games/jobs.hpp"
#include "games/package_crypto.hpp"
#include "games/package_keys.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovik::games;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr const char* kReleaseFile =
    R"({"component":"ulmora","arch":"x64","version":"1.0.0","exe":"ulmora-client.exe"})";

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Words from a small vocabulary: text that DEFLATE shrinks to about a third.
std::vector<std::uint8_t> text_bytes(std::size_t size) {
    static const char* words[] = {"stone ", "river ", "lantern ",  "quest ", "mora ",  "shield ", "ember ",
                                  "north ", "gate ",  "{\"id\": ", "42, ",   "true, ", "\n",      "vale "};
    std::vector<std::uint8_t> out;
    out.reserve(size + 16);
    std::uint32_t x = 7;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % std::size(words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(size);
    return out;
}

int make(const fs::path& dir, std::size_t mib) {
    fs::create_directories(dir);
    // Entries are slices of two pool files: 64 MiB of noise and 4 MiB of text.
    // The text counts toward the size as much as DEFLATE leaves of it.
    const fs::path noise = dir / "noise.pool", text = dir / "text.pool";
    double text_share = 1.0;
    {
        std::vector<std::uint8_t> bytes(64 * kMiB);
        randombytes_buf(bytes.data(), bytes.size());
        write_file(noise, bytes);
        const std::vector<std::uint8_t> words = text_bytes(4 * kMiB);
        write_file(text, words);
        uLongf packed = compressBound(words.size());
        if (compress(bytes.data(), &packed, words.data(), words.size()) == Z_OK)
            text_share = static_cast<double>(packed) / static_cast<double>(words.size());
    }
    const fs::path plain = dir / "plain.zip";
    int error = 0;
    zip_t* archive = zip_open(plain.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return std::fprintf(stderr, "cannot create %s\n", plain.c_str()), 1;
    zip_file_add(archive, "tovik-release.json",
                 zip_source_buffer(archive, kReleaseFile, std::char_traits<char>::length(kReleaseFile), 0), 0);
    zip_file_add(archive, "ulmora-client.exe", zip_source_buffer(archive, "client", 6, 0), 0);
    const std::uint64_t total = std::uint64_t{mib} * kMiB;
    std::uint64_t added = 0;
    std::uint32_t x = 99;
    for (int i = 0; added < total; ++i) {
        x = x * 1103515245u + 12345u;
        const bool compressible = i % 8 == 7;  // about one byte in eight
        // 256 KiB to 4 MiB (text: up to the pool's 4 MiB), never past the total.
        std::uint64_t size = (256 * 1024) + (x >> 8) % (std::uint64_t{15} * 256 * 1024);
        size = std::min(size, total - added);
        const std::uint64_t pool = compressible ? 4 * kMiB : 64 * kMiB;
        const std::uint64_t start = (x >> 4) % (pool - std::min(size, pool - 1));
        const std::string name = compressible ? "data/text/" + std::to_string(i) + ".txt"
                                 : i % 3 == 0 ? "data/packs/sub/" + std::to_string(i) + ".pak"
                                              : "data/packs/" + std::to_string(i) + ".pak";
        zip_source_t* source = zip_source_file(archive, (compressible ? text : noise).c_str(), start,
                                               static_cast<zip_int64_t>(std::min(size, pool - start)));
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        if (index < 0) return std::fprintf(stderr, "cannot add %s\n", name.c_str()), 1;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 compressible ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        const std::uint64_t length = std::min(size, pool - start);
        added += compressible ? static_cast<std::uint64_t>(static_cast<double>(length) * text_share) : length;
    }
    if (zip_close(archive) != 0) return std::fprintf(stderr, "cannot write %s\n", plain.c_str()), 1;
    fs::remove(noise);
    fs::remove(text);

    // Nonce, ciphertext and tag, encrypted in place.
    const std::uint64_t plain_size = fs::file_size(plain);
    std::vector<std::uint8_t> sealed(package_nonce_size + plain_size + package_tag_size);
    std::ifstream(plain, std::ios::binary)
        .read(reinterpret_cast<char*>(sealed.data() + package_nonce_size), static_cast<std::streamsize>(plain_size));
    const auto key = decode_key_b64(package_cipher_key_text(), "cipher key");
    if (!key) return std::fprintf(stderr, "the cipher key is unusable\n"), 1;
    randombytes_buf(sealed.data(), package_nonce_size);
    std::uint8_t* payload = sealed.data() + package_nonce_size;
    crypto_aead_xchacha20poly1305_ietf_encrypt(payload, nullptr, payload, plain_size, nullptr, 0, nullptr,
                                               sealed.data(), key->data());
    write_file(dir / "package.zip", sealed);
    const Sha256Digest digest = sha256(sealed);
    sealed = {};

    // The signature of the test signing key over the digest, as the manifest carries it.
    std::uint8_t seed[32];
    const std::string seed_hex = TOVIK_TEST_SIGNING_SEED;
    if (sodium_hex2bin(seed, sizeof seed, seed_hex.data(), seed_hex.size(), nullptr, nullptr, nullptr) != 0)
        return std::fprintf(stderr, "the signing seed is unusable\n"), 1;
    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    std::uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest.data(), digest.size(), sk);
    char signature_text[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(signature_text, sizeof signature_text, signature, sizeof signature,
                      sodium_base64_VARIANT_ORIGINAL);
    std::printf("sha256=%s\nsignature=%s\nsize=%llu\n", hex_digest(digest).c_str(), signature_text,
                static_cast<unsigned long long>(fs::file_size(dir / "package.zip")));
    return 0;
}

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status, in MiB.
double status_mib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return -1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int run(char** args) {
    ManifestRelease release;
    release.version = "1.0.0";
    release.exe = "ulmora-client.exe";
    release.url = args[0];
    release.sha256 = args[2];
    release.signature = args[3];
    release.size = std::strtoull(args[4], nullptr, 10);
    release.encrypted = true;
    const fs::path game_dir = args[5];

    const auto start = Clock::now();
    auto [tx, rx] = ::engine::channel<GameTaskMessage>();
    std::thread worker(run_download_task, DownloadJob{tx, release, false, {}, args[1]});
    tx = ::engine::Sender<GameTaskMessage>(nullptr);
    std::optional<std::variant<fs::path, std::string>> finished;
    while (auto message = rx.recv())
        if (auto* f = std::get_if<task::DownloadFinished>(&*message)) finished = std::move(f->result);
    worker.join();
    const double download_s = seconds_since(start);
    if (!finished || std::holds_alternative<std::string>(*finished))
        return std::fprintf(stderr, "download failed: %s\n",
                            finished ? std::get<std::string>(*finished).c_str() : "no answer"),
               1;
    const double download_peak = status_mib("VmHWM:");

    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present size
    const double install_base = status_mib("VmRSS:");
    const auto install_start = Clock::now();
    auto installed = install_package_into(game_dir, std::get<fs::path>(*finished), release);
    const double install_s = seconds_since(install_start);
    if (!installed) return std::fprintf(stderr, "install failed: %s\n", installed.error().c_str()), 1;
    const double install_peak = status_mib("VmHWM:");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("download_s=%.3f\ninstall_s=%.3f\ntotal_s=%.3f\n", download_s, install_s, seconds_since(start));
    std::printf("download_peak_mib=%.1f\ninstall_peak_mib=%.1f\ninstall_rise_mib=%.1f\nprocess_peak_mib=%.1f\n",
                download_peak, install_peak, install_peak - install_base,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    namespace locale = tovik::locale;
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return make(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (mode == "run" && argc == 8) return run(argv + 2);
    std::fprintf(stderr,
                 "usage: %s make DIR MIB\n"
                 "       %s run URL CA_FILE SHA256 SIGNATURE SIZE GAME_DIR\n",
                 argv[0], argv[0]);
    return 2;
}
