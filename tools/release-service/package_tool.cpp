// Makes one package of the loopback release service: a ZIP of a folder's files with the release
// file "tovik-release.json" at its root, encrypted with the service's cipher key, and the manifest
// entry that publishes it (digest of the stored bytes, Ed25519 signature over that digest).
//
//   tovik_package_tool --keys DIR --folder SRC --out FILE --url URL
//                      --component C --version V --exe E [--arch x64|arm64] [--plain]
//
// DIR holds signing.der (the Ed25519 private key as DER, as openssl writes it) and cipher.txt (32
// bytes in base64). --plain leaves the package unencrypted. The manifest entry is printed as one
// JSON object on standard output.
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "tovik_package_tool: " << what << "\n";
    std::exit(1);
}

Bytes read_file(const fs::path& path) {
    // In one read: a launcher of a debug build is hundreds of megabytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) fail("cannot read " + path.string());
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        fail("cannot read " + path.string());
    return bytes;
}

// A JSON string literal; the texts here are names and versions, so escaping the quote, the
// backslash and control characters is all that is needed.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string base64(const std::uint8_t* data, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

// The ZIP archive in memory: the release file first, then every file and folder below `folder`
// under its relative name with '/' separators, in name order so that the same folder gives the
// same archive.
Bytes make_archive(const fs::path& folder, const std::string& release_file) {
    std::vector<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source) fail(std::string("zip: ") + zip_error_strerror(&error));
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) fail(std::string("zip: ") + zip_error_strerror(&error));

    // libzip reads the added contents when the archive is closed, so they live until then.
    std::vector<Bytes> contents;
    contents.reserve(entries.size() + 1);
    auto add_file = [&](const std::string& name, Bytes bytes) {
        contents.push_back(std::move(bytes));
        zip_source_t* data = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
        const zip_int64_t index = data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(data);
            fail("zip: cannot add " + name + ": " + zip_strerror(archive));
        }
        // The fastest level: a debug build's launcher is hundreds of megabytes, packed on each demo start.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    };
    add_file("tovik-release.json", Bytes(release_file.begin(), release_file.end()));
    for (const auto& path : entries) {
        const std::string name = fs::relative(path, folder).generic_string();
        if (name == "tovik-release.json") fail("the folder has a release file of its own: " + path.string());
        if (fs::is_directory(path)) {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                fail("zip: cannot add " + name + ": " + zip_strerror(archive));
        } else {
            add_file(name, read_file(path));
        }
    }
    if (zip_close(archive) != 0) fail(std::string("zip: ") + zip_strerror(archive));

    Bytes out;
    zip_stat_t st;
    if (zip_source_stat(source, &st) != 0 || zip_source_open(source) != 0) fail("zip: cannot read the archive");
    out.resize(static_cast<std::size_t>(st.size));
    if (zip_source_read(source, out.data(), out.size()) != static_cast<zip_int64_t>(out.size()))
        fail("zip: cannot read the archive");
    zip_source_close(source);
    zip_source_free(source);
    return out;
}

struct Keys {
    std::uint8_t signing[crypto_sign_SECRETKEYBYTES];
    std::uint8_t cipher[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
};

Keys load_keys(const fs::path& dir) {
    Keys keys{};
    // An Ed25519 private key in DER (PKCS #8) is a 16-byte header followed by the 32-byte seed.
    const Bytes der = read_file(dir / "signing.der");
    if (der.size() != 48) fail("signing.der is not an Ed25519 private key");
    std::uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_seed_keypair(public_key, keys.signing, der.data() + 16);

    const Bytes text = read_file(dir / "cipher.txt");
    std::string line(text.begin(), text.end());
    line.erase(std::find_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }), line.end());
    std::size_t length = 0;
    if (sodium_base642bin(keys.cipher, sizeof keys.cipher, line.data(), line.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != sizeof keys.cipher)
        fail("cipher.txt does not hold 32 bytes in base64");
    return keys;
}

// The stored form: a random 24-byte nonce, then the ciphertext with its 16-byte tag.
Bytes encrypt(const Bytes& plain, const Keys& keys) {
    Bytes out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    randombytes_buf(out.data(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                               plain.data(), plain.size(), nullptr, 0, nullptr, out.data(),
                                               keys.cipher);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options{{"--arch", "x64"}};
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--plain") {
            plain = true;
        } else if (i + 1 < argc && name.rfind("--", 0) == 0) {
            options[name] = argv[++i];
        } else {
            fail("unknown argument " + name);
        }
    }
    for (const char* required : {"--keys", "--folder", "--out", "--url", "--component", "--version", "--exe"})
        if (!options.count(required)) fail(std::string("missing ") + required);
    if (sodium_init() < 0) fail("libsodium cannot start");

    Keys keys = load_keys(options["--keys"]);
    const std::string release_file =
        "{\"component\": " + json_text(options["--component"]) + ", \"arch\": " + json_text(options["--arch"]) +
        ", \"version\": " + json_text(options["--version"]) + ", \"exe\": " + json_text(options["--exe"]) + "}\n";
    Bytes stored = make_archive(options["--folder"], release_file);
    if (!plain) stored = encrypt(stored, keys);

    {
        std::ofstream out(options["--out"], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
        if (!out) fail("cannot write " + options["--out"]);
    }

    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, stored.data(), stored.size());
    std::uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, keys.signing);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);

    const std::string component =
        options["--arch"] == "arm64" ? options["--component"] + "-arm64" : options["--component"];
    std::cout << "{\"component\": " << json_text(component) << ", \"version\": " << json_text(options["--version"])
              << ", \"url\": " << json_text(options["--url"]) << ", \"sha256\": " << json_text(hex)
              << ", \"size\": " << stored.size()
              << ", \"signature\": " << json_text(base64(signature, sizeof signature))
              << ", \"encrypted\": " << (plain ? "false" : "true") << ", \"exe\": " << json_text(options["--exe"])
              << "}\n";
    sodium_memzero(&keys, sizeof keys);
    return 0;
}
