#pragma once
// Game packages written to disk for the install tests: a ZIP archive made with libzip, encrypted
// (nonce, ciphertext, tag) under the test cipher key when asked, and the release that offers it.
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games/library.hpp"
#include "games/package_crypto.hpp"

namespace tovik::games::packages {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that no compressor shrinks, the same for the same seed.
inline std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (auto& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// nonce, ciphertext, tag: the layout the release service publishes.
inline std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& archive, std::string_view key_text) {
    const auto key = decode_key_b64(key_text, "cipher key");
    EXPECT_TRUE(key.has_value());
    std::vector<std::uint8_t> out(package_nonce_size + archive.size() + package_tag_size);
    randombytes_buf(out.data(), package_nonce_size);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + package_nonce_size, &length, archive.data(), archive.size(),
                                               nullptr, 0, nullptr, out.data(), key->data());
    EXPECT_EQ(length, archive.size() + package_tag_size);
    return out;
}

struct PackageContents {
    std::string version = "1.2.0";
    std::string exe = "ulmora-client.exe";
    std::string arch = "x64";
    std::string component = "ulmora";
    bool encrypted = true;
    bool stored = false;  // entries kept as they are instead of deflated
    // name → content, in archive order; the release file is added first.
    std::vector<std::pair<std::string, std::string>> files{{"ulmora-client.exe", "client 1.2.0"}};
    // Names among `files` stored as Unix symbolic links.
    std::vector<std::string> links;
    // Byte changes to the written archive, from → to of one length, for names libzip will not
    // write (a NUL inside, two entries of one name): each occurrence of `from` is replaced.
    std::vector<std::pair<std::string, std::string>> patches;
};

// Replaces every occurrence of `from` in `bytes` by `to`, which is as long.
inline void patch_all(std::vector<std::uint8_t>& bytes, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int found = 0;
    for (auto at = all.find(from); at != std::string_view::npos; at = all.find(from, at + from.size()), ++found)
        std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_GT(found, 0) << from;
}

// Writes the package to `file` and gives the release that offers it (digest of the file as written).
inline ManifestRelease write_package(const fs::path& file, const PackageContents& contents, std::string_view key_text) {
    const fs::path plain = fs::path(file).concat(".plain");
    {
        int error = 0;
        zip_t* archive = zip_open(plain.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr) << error;
        std::deque<std::string> kept;
        const auto add = [&](const std::string& name, std::string content) {
            auto& bytes = kept.emplace_back(std::move(content));
            zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0) << zip_strerror(archive);
            if (contents.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        };
        add("tovik-release.json", R"({"component":")" + contents.component + R"(","arch":")" + contents.arch +
                                      R"(","version":")" + contents.version + R"(","exe":")" + contents.exe + R"("})");
        for (const auto& [name, content] : contents.files) {
            add(name, content);
            if (std::find(contents.links.begin(), contents.links.end(), name) != contents.links.end()) {
                const auto index = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0) - 1);
                EXPECT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16), 0);
            }
        }
        EXPECT_EQ(zip_close(archive), 0);
    }
    if (!contents.patches.empty()) {
        auto bytes = read_bytes(plain);
        for (const auto& [from, to] : contents.patches) patch_all(bytes, from, to);
        write_bytes(plain, bytes);
    }
    if (contents.encrypted) {
        write_bytes(file, encrypt(read_bytes(plain), key_text));
        fs::remove(plain);
    } else {
        fs::rename(plain, file);
    }
    ManifestRelease release;
    release.version = contents.version;
    release.exe = contents.exe;
    release.arch = contents.arch == "arm64" ? "arm64" : "x64";
    release.encrypted = contents.encrypted;
    release.sha256 = hex_digest(sha256(read_bytes(file)));
    release.size = fs::file_size(file);
    return release;
}

}  // namespace tovik::games::packages
