// The install of an encrypted game package of growing size, in a forked child: install_peak_mib is
// how far the child's resident set rose above what it started with (the peak is reset first), and
// is meant to stay flat and under 64 MiB whatever the package size, since the package is streamed,
// never held whole. Sanitizer builds inflate it; read it from a release build.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games/install.hpp"
#include "games/package_crypto.hpp"
#include "games/package_keys.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovik::games;

// An archive of `mib` one-MiB entries of noise (stored) plus the client and the release file,
// encrypted under the program's cipher key.
ManifestRelease make_package(const fs::path& dir, int mib) {
    const fs::path chunk = dir / "chunk";
    {
        std::vector<char> bytes(1 << 20);
        randombytes_buf(bytes.data(), bytes.size());
        std::ofstream(chunk, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path plain = dir / "plain.zip";
    int error = 0;
    zip_t* archive = zip_open(plain.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const std::string release_file =
        R"({"component":"ulmora","arch":"x64","version":"1.0.0","exe":"ulmora-client.exe"})";
    zip_file_add(archive, "tovik-release.json", zip_source_buffer(archive, release_file.data(), release_file.size(), 0),
                 0);
    zip_file_add(archive, "ulmora-client.exe", zip_source_buffer(archive, "client", 6, 0), 0);
    for (int i = 0; i < mib; ++i) {
        const auto index = zip_file_add(archive, ("data/" + std::to_string(i)).c_str(),
                                        zip_source_file(archive, chunk.c_str(), 0, -1), 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);

    std::vector<std::uint8_t> sealed;
    {
        std::ifstream in(plain, std::ios::binary);
        std::vector<std::uint8_t> bytes(fs::file_size(plain));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto key = decode_key_b64(package_cipher_key_text(), "cipher key");
        sealed.resize(package_nonce_size + bytes.size() + package_tag_size);
        randombytes_buf(sealed.data(), package_nonce_size);
        crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + package_nonce_size, nullptr, bytes.data(),
                                                   bytes.size(), nullptr, 0, nullptr, sealed.data(), key->data());
    }
    std::ofstream(dir / "package.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
    fs::remove(plain);
    fs::remove(chunk);

    ManifestRelease release;
    release.version = "1.0.0";
    release.exe = "ulmora-client.exe";
    release.encrypted = true;
    release.sha256 = hex_digest(sha256(sealed));
    return release;
}

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status, in KiB.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

void BM_EncryptedInstall(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("tovik-install-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const ManifestRelease release = make_package(dir, mib);
    long peak_kib = 0;
    for (auto _ : state) {
        fs::remove_all(dir / "game");
        int report[2];
        if (::pipe(report) != 0) state.SkipWithError("no pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            const long start = status_kib("VmRSS:");
            std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present size
            auto installed = install_package_into(dir / "game", dir / "package.zip", release);
            const long rise = status_kib("VmHWM:") - start;
            (void)!::write(report[1], &rise, sizeof rise);
            ::_exit(installed ? 0 : 1);
        }
        ::close(report[1]);
        long rise = 0;
        if (::read(report[0], &rise, sizeof rise) != sizeof rise) rise = -1;
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the install failed");
        peak_kib = std::max(peak_kib, rise);
    }
    state.counters["install_peak_mib"] = static_cast<double>(peak_kib) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * mib * (1 << 20));
    fs::remove_all(dir);
}
BENCHMARK(BM_EncryptedInstall)
    ->Arg(16)
    ->Arg(128)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
