// A TLS 1.3 login server on loopback for the launcher's tests, benchmarks and local runs.
//
//   login-server [--port N] [--cert PEM --key PEM | --expired] [--tls12] [--silent] [--handshake-abort]
//                [--record FILE] [--script FILE]
//                [--account EMAIL:PASSWORD]... [--under-review EMAIL]... [--banned EMAIL]... [--kicked EMAIL]...
//                [--background FILE] [--chunk BYTES] [--maintenance]
//
// It prints "fingerprint <sha256 of its certificate>" and "listening <port>" when ready. Without a
// script it behaves like a small login server: accounts in memory, e-mail codes printed as
// "code <email> <code>", sessions with refresh tokens, the background image in chunks, and a
// maintenance switch (--maintenance, toggled by SIGUSR1 where there are signals). Every secret it
// hands out is printed too, so that a test can look for it elsewhere: "session <email> <access
// token> <refresh token>" and "ticket <email> <registration ticket>". An account named by
// --under-review is refused at the e-mail step as under review; one named by --banned gets its
// penalty list and a ban until a fixed date; one named by --kicked is sent off the server (an
// administrator's kick) when its password is checked. With a script it plays the script's sections, one per
// accepted connection (the last one repeats):
//
//   connection          starts a section
//   expect              reads one frame from the client
//   hello               reads one frame and answers HelloAck
//   frame HEX           sends one frame with this payload
//   raw HEX             sends these bytes as they are
//   delay MS            waits
//   close               sends the close notification and closes
//   abort               closes the socket without a close notification
//   hang                reads until the client goes away
//
// Everything the client sends is recorded as "<connection> <payload hex>" lines (--record).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.hpp"

namespace {

// Sockets are ints here; Winsock's handles fit one (OpenSSL takes them as int too).
#ifdef _WIN32
constexpr int shut_write = SD_SEND;
constexpr int shut_both = SD_BOTH;
void close_socket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
#else
constexpr int shut_write = SHUT_WR;
constexpr int shut_both = SHUT_RDWR;
void close_socket(int fd) { ::close(fd); }
#endif

namespace client = protocol::client;
namespace server = protocol::server;

// parse fills this once and main reads it afterwards. With port 0 the system picks a free port,
// which main reads back before printing it.
struct Options {
    int port = 0;
    std::string cert_file, key_file;
    bool expired = false;
    bool tls12 = false;
    bool silent = false;
    bool handshake_abort = false;
    std::string record_file;
    std::string script_file;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::string> under_review, banned, kicked;
    std::string background_file;
    std::size_t chunk = 49152;
    bool maintenance = false;
};

// Set from --maintenance, flipped by the SIGUSR1 handler and read by connection threads, so it has
// to be atomic: a signal handler cannot take a mutex.
std::atomic<bool> g_maintenance{false};
std::mutex g_out_mutex;

// The lock keeps lines from different connection threads whole, and std::endl flushes, so a test
// reading through a pipe sees a code or token before the client needs it.
void say(const std::string& line) {
    std::lock_guard lock(g_out_mutex);
    std::cout << line << std::endl;
}

std::string to_hex(const std::uint8_t* p, std::size_t n) {
    static constexpr char d[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

// Reads two digits per byte; an odd digit at the end is dropped, so "abc" gives the single byte
// 0xab. A pair that is not hex, such as "zz", makes std::stoi throw.
std::vector<std::uint8_t> from_hex(const std::string& h) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// The text is twice as long as the count: 24 bytes give 48 characters.
std::string random_hex(std::size_t bytes) {
    std::vector<std::uint8_t> b(bytes);
    RAND_bytes(b.data(), static_cast<int>(b.size()));
    return to_hex(b.data(), b.size());
}

std::array<std::uint8_t, 32> sha256(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 32> md{};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr);
    return md;
}

// ---- certificate ---------------------------------------------------------------------------

struct Identity {
    // Either pointer stays null when load_identity cannot open or parse its file; main checks both
    // before using them.
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
};

// Makes a fresh P-256 key and a self-signed certificate for "localhost", so each run has a new
// fingerprint and a client has to take it from the printed line.
Identity make_identity(bool expired) {
    Identity id;
    id.key = EVP_EC_gen("P-256");
    id.cert = X509_new();
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(id.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.cert), static_cast<long>(std::time(nullptr)));
    if (expired) {
        // Both ends lie in the past, from three days ago to two days ago, so the certificate has
        // run out even if the clocks differ by some hours.
        X509_gmtime_adj(X509_getm_notBefore(id.cert), -3 * 86400L);
        X509_gmtime_adj(X509_getm_notAfter(id.cert), -2 * 86400L);
    } else {
        // Starting an hour back keeps the certificate valid for a client whose clock is slightly
        // behind.
        X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600L);
        X509_gmtime_adj(X509_getm_notAfter(id.cert), 30 * 86400L);
    }
    X509_set_pubkey(id.cert, id.key);
    X509_NAME* name = X509_get_subject_name(id.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(id.cert, name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(id.cert, id.key, EVP_sha256());
    return id;
}

Identity load_identity(const std::string& cert_file, const std::string& key_file) {
    Identity id;
    if (FILE* f = std::fopen(cert_file.c_str(), "r")) {
        id.cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(key_file.c_str(), "r")) {
        id.key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    return id;
}

std::string fingerprint(X509* cert) {
    // A null pointer makes i2d_X509 allocate the buffer itself, so it is released with
    // OPENSSL_free once the bytes are copied. The hash covers the whole DER certificate, not just
    // its public key.
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    std::vector<std::uint8_t> bytes(der, der + n);
    OPENSSL_free(der);
    auto md = sha256(bytes);
    return to_hex(md.data(), md.size());
}

// ---- recording -----------------------------------------------------------------------------

class Recorder {
public:
    // Without a file name the stream stays closed and record does nothing. Append mode keeps the
    // lines of earlier runs.
    explicit Recorder(const std::string& file) {
        if (!file.empty()) out_.open(file, std::ios::app);
    }
    void record(int connection, const std::vector<std::uint8_t>& payload) {
        if (!out_.is_open()) return;
        std::lock_guard lock(mutex_);
        out_ << connection << ' ' << to_hex(payload.data(), payload.size()) << '\n';
        // Flushed per frame so that a test can read the file while the server runs, and because a
        // process ended by a signal runs no destructors that would write the rest.
        out_.flush();
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

// ---- one connection ------------------------------------------------------------------------

class Connection {
public:
    // Takes over the SSL object and the socket, which the destructor releases. The recorder is
    // only borrowed and must outlive the connection.
    Connection(SSL* ssl, int fd, int number, Recorder& recorder)
        : ssl_(ssl), fd_(fd), number_(number), recorder_(recorder) {}
    // SSL_set_fd does not hand the socket over to OpenSSL, so SSL_free leaves it open and it is
    // closed separately, after the SSL object that uses it.
    ~Connection() {
        SSL_free(ssl_);
        close_socket(fd_);
    }

    // One TLS read may return fewer bytes than asked for, so it loops until all n are there. False
    // covers both an orderly close and an error; with n = 0 it succeeds without reading, which
    // lets empty frames through.
    bool read_exact(std::uint8_t* p, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            std::size_t k = 0;
            if (SSL_read_ex(ssl_, p + got, n - got, &k) != 1) return false;
            got += k;
        }
        return true;
    }
    // A frame is a four-byte length, low byte first, followed by that many payload bytes. No value
    // means that the stream ended, failed or announced too much, and callers then stop reading.
    std::optional<std::vector<std::uint8_t>> read_frame() {
        std::uint8_t h[4];
        if (!read_exact(h, 4)) return std::nullopt;
        // The bytes 05 01 00 00 give 5 + 256 = 261. The top byte is cast before the shift so that
        // it cannot run into the sign bit of an int.
        std::uint32_t len = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
        // Checked before the buffer is allocated: a length of exactly 16 MiB still passes, one
        // byte more is refused.
        if (len > (1u << 24)) return std::nullopt;
        std::vector<std::uint8_t> payload(len);
        if (!read_exact(payload.data(), len)) return std::nullopt;
        // Reached only when the whole payload has arrived, so a frame cut off midway is not
        // recorded.
        recorder_.record(number_, payload);
        return payload;
    }
    // Adds no length header, so a script's raw command can send broken or partial frames;
    // write_frame adds the header and sends through here.
    bool write_raw(const std::vector<std::uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            std::size_t k = 0;
            if (SSL_write_ex(ssl_, bytes.data() + sent, bytes.size() - sent, &k) != 1) return false;
            sent += k;
        }
        return true;
    }
    bool write_frame(const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> f(4 + payload.size());
        std::uint32_t len = static_cast<std::uint32_t>(payload.size());
        // The same order as in read_frame: a payload of 261 bytes gets the header 05 01 00 00.
        for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint8_t>(len >> (8 * i));
        // The data pointer of an empty vector may be null, which memcpy must not be given even for
        // zero bytes.
        if (!payload.empty()) std::memcpy(f.data() + 4, payload.data(), payload.size());
        return write_raw(f);
    }
    bool send(const protocol::ServerMessage& m) { return write_frame(protocol::encode_server_message(m)); }
    // Sends the TLS close notification and then ends only the sending direction, so the client's
    // remaining frames can still be read; the destructor closes the socket itself.
    void close() {
        SSL_shutdown(ssl_);
        ::shutdown(fd_, shut_write);
    }
    // Skips SSL_shutdown, so the client sees the stream end without a close notification.
    void abort() { ::shutdown(fd_, shut_both); }
    // Frames that arrive meanwhile are still recorded, since they pass through read_frame.
    void hang() {
        while (read_frame()) {}
    }

private:
    SSL* ssl_;
    int fd_;
    int number_;
    Recorder& recorder_;
};

// ---- scripted mode -------------------------------------------------------------------------

using Section = std::vector<std::pair<std::string, std::string>>;

// Only the first two words of a line count, and blank lines and lines starting with '#' are
// skipped. A result with no sections makes the connection threads use plain mode.
std::vector<Section> load_script(const std::string& file) {
    std::vector<Section> sections;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command, arg;
        words >> command >> arg;
        if (command.empty() || command[0] == '#') continue;
        if (command == "connection") {
            sections.emplace_back();
            continue;
        }
        // Commands ahead of the first "connection" line form a section of their own, so a script
        // for a single connection can leave that line out.
        if (sections.empty()) sections.emplace_back();
        sections.back().emplace_back(command, arg);
    }
    return sections;
}

// Runs the commands in order and stops at the first failed read, frame or raw write. Returning
// lets the connection thread destroy the Connection, which closes the socket.
void play(Connection& c, const Section& section) {
    for (const auto& [command, arg] : section) {
        if (command == "expect") {
            if (!c.read_frame()) return;
        } else if (command == "hello") {
            if (!c.read_frame()) return;
            // Fixed values, unlike plain mode's clock reading, so a scripted run answers the same
            // each time.
            c.send(server::HelloAck{1, 30});
        } else if (command == "frame") {
            if (!c.write_frame(from_hex(arg))) return;
        } else if (command == "raw") {
            if (!c.write_raw(from_hex(arg))) return;
        } else if (command == "delay") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        } else if (command == "close") {
            c.close();
            // Reads on until the client leaves: closing a socket with unread data can reset the
            // connection, and the client might then lose the close notification.
            c.hang();
            return;
        } else if (command == "abort") {
            c.abort();
            return;
        } else if (command == "hang") {
            c.hang();
            return;
        }
    }
    // A section that runs out of commands keeps the connection open until the client goes away.
    c.hang();
}

// ---- plain mode ----------------------------------------------------------------------------

struct Account {
    std::string password;
    std::string nickname;
    std::uint32_t id = 0;
};

// The state of plain mode, shared by all connections: a code, ticket or refresh token given out on
// one connection can be used on another. The constructor runs before any connection thread starts
// and needs no lock; afterwards answer holds mutex_ whenever the maps are used.
class World {
public:
    World(const Options& o)
        : under_review_(o.under_review.begin(), o.under_review.end()),
          banned_(o.banned.begin(), o.banned.end()),
          kicked_(o.kicked.begin(), o.kicked.end()),
          chunk_(o.chunk) {
        for (const auto& [email, password] : o.accounts) add_account(email, password);
        if (!o.background_file.empty()) {
            // In one read: byte by byte, an 8 MB picture takes seconds in a sanitizer build.
            std::ifstream in(o.background_file, std::ios::binary | std::ios::ate);
            // The file is opened at its end, so the position is its size; a file that cannot be
            // opened counts as size 0.
            const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
            image_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
            in.seekg(0);
            in.read(reinterpret_cast<char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
            // Cut to what was really read, so that the digest and the announced size match the
            // bytes that are sent.
            image_.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            digest_ = sha256(image_);
        }
    }
    void add_account(const std::string& email, const std::string& password) {
        accounts_[email] = Account{password, email.substr(0, email.find('@')), next_id_++};
    }

    // Handles one message at a time until the client leaves, a frame does not decode, or answer
    // returns false.
    void serve(Connection& c) {
        while (auto payload = c.read_frame()) {
            auto message = protocol::decode_client_message(*payload);
            if (!message) return;
            if (!answer(c, *message)) return;
        }
    }

private:
    std::string new_code(const std::string& email) {
        std::uint32_t n = 0;
        RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n);
        // The remainder is 0 to 899999, so the code always has six digits: n = 900001 leaves 1 and
        // gives 100001.
        std::string code = std::to_string(100000 + n % 900000);
        // One code per address, shared by login, registration and password reset; a new one
        // replaces the old, so after a resend only the latest works.
        codes_[email] = code;
        say("code " + email + " " + code);
        return code;
    }
    // A code works once: a match removes it, while a wrong guess leaves it in place for another
    // try.
    bool code_matches(const std::string& email, std::string_view code) {
        auto it = codes_.find(email);
        if (it == codes_.end() || it->second != code) return false;
        codes_.erase(it);
        return true;
    }
    // Only the refresh token is remembered, for ResumeSession; the access token is just printed
    // and sent. The address must already have an account, because operator[] would otherwise
    // create an empty one.
    server::AuthOk session_for(const std::string& email) {
        const Account& a = accounts_[email];
        std::string refresh = random_hex(24);
        std::string access = random_hex(24);
        tokens_[refresh] = email;
        say("session " + email + " " + access + " " + refresh);
        return server::AuthOk{a.id,
                              a.nickname,
                              protocol::PlayerStatus::Normal,
                              base::SecretString(access),
                              base::SecretString(refresh),
                              3600};
    }
    // Two penalties, the second without an end, so that a list with a separator is shown.
    static server::Penalties penalties() {
        // The first penalty's end is the same time that the Banned answer carries, so the list and
        // the refusal agree.
        return server::Penalties{{
            protocol::Penalty{"H", "Aim assistance detected", "Match 4711, round 3", 1714745220, 4102444740},
            protocol::Penalty{"S", std::nullopt, std::nullopt, 1714831620, std::nullopt},
        }};
    }
    static server::AuthFailed failed(protocol::AuthError e) { return server::AuthFailed{std::move(e), 0}; }

    // False ends the connection.
    bool answer(Connection& c, const protocol::ClientMessage& message) {
        using E = protocol::AuthError;
        // Held for the whole answer, sends included, so messages from all connections are handled
        // one at a time. The helpers above rely on it and take no lock; the mutex is not
        // recursive, so they must not lock it themselves.
        std::lock_guard lock(mutex_);
        if (std::holds_alternative<client::Hello>(message)) {
            // The "&& false" sends the refusal and then ends the connection whether or not the
            // send worked.
            if (g_maintenance) return c.send(server::Rejected{{protocol::RejectReason::Maintenance{}}}) && false;
            return c.send(server::HelloAck{static_cast<std::uint64_t>(std::time(nullptr)) * 1000, 30});
        }
        if (std::holds_alternative<client::Pong>(message) || std::holds_alternative<client::DeviceReport>(message))
            return true;
        // The password is checked first, so --under-review, --kicked and --banned take effect only
        // for an address that also has an --account and signs in with its password. An address on
        // several lists gets the first match in the order below.
        if (auto* m = std::get_if<client::LoginWithEmail>(&message)) {
            auto it = accounts_.find(m->email);
            if (it == accounts_.end()) return c.send(failed({E::EmailNotRegistered{}}));
            if (it->second.password != m->password.view()) return c.send(failed({E::InvalidCredentials{}}));
            if (under_review_.count(m->email)) return c.send(failed({E::AccountUnderReview{}}));
            if (kicked_.count(m->email)) return c.send(server::Kicked{protocol::KickReason::AdminKick}) && false;
            if (banned_.count(m->email))
                return c.send(penalties()) && c.send(failed({E::Banned{std::uint64_t{4102444740}}}));
            new_code(m->email);
            return c.send(server::LoginCodeSent{});
        }
        // Works only while a code is waiting; once the code has been used, there is nothing to
        // resend.
        if (auto* m = std::get_if<client::ResendLoginCode>(&message)) {
            if (!codes_.count(m->email)) return c.send(failed({E::InvalidEmail{}}));
            new_code(m->email);
            return c.send(server::LoginCodeResent{});
        }
        if (auto* m = std::get_if<client::VerifyLoginCode>(&message)) {
            // The account is looked up first, so a registration code sent here for an address
            // without an account is not used up and still works in VerifyRegistrationCode.
            if (!accounts_.count(m->email) || !code_matches(m->email, m->code.view()))
                return c.send(failed({E::InvalidCredentials{}}));
            return c.send(session_for(m->email));
        }
        // Registration takes three messages: this one sends a code, VerifyRegistrationCode trades
        // it for a ticket, and CompleteRegistration trades the ticket for an account and a
        // session.
        if (auto* m = std::get_if<client::RegisterEmail>(&message)) {
            if (accounts_.count(m->email)) return c.send(failed({E::EmailAlreadyRegistered{}}));
            new_code(m->email);
            return c.send(server::LoginCodeSent{});
        }
        if (auto* m = std::get_if<client::VerifyRegistrationCode>(&message)) {
            if (!code_matches(m->email, m->code.view())) return c.send(failed({E::InvalidCredentials{}}));
            std::string ticket = random_hex(16);
            tickets_[ticket] = m->email;
            say("ticket " + m->email + " " + ticket);
            return c.send(server::RegistrationCodeVerified{base::SecretString(ticket), 900});
        }
        if (auto* m = std::get_if<client::CompleteRegistration>(&message)) {
            auto it = tickets_.find(std::string(m->ticket.view()));
            if (it == tickets_.end()) return c.send(failed({E::RegistrationExpired{}}));
            // Refused before the ticket is erased, so the client can try again with the same
            // ticket and a longer password. The length counts bytes.
            if (m->password.size() < 8) return c.send(failed({E::WeakPassword{}}));
            // Copied because erasing the ticket destroys the string that the iterator refers to.
            std::string email = it->second;
            tickets_.erase(it);
            add_account(email, std::string(m->password.view()));
            return c.send(session_for(email));
        }
        if (auto* m = std::get_if<client::RequestPasswordReset>(&message)) {
            if (!accounts_.count(m->email)) return c.send(failed({E::EmailNotRegistered{}}));
            new_code(m->email);
            return c.send(server::LoginCodeSent{});
        }
        // Changes only the password; refresh tokens given out earlier stay valid.
        if (auto* m = std::get_if<client::ResetPassword>(&message)) {
            if (!accounts_.count(m->email) || !code_matches(m->email, m->code.view()))
                return c.send(failed({E::InvalidCredentials{}}));
            accounts_[m->email].password = std::string(m->new_password.view());
            return c.send(server::PasswordResetDone{});
        }
        if (auto* m = std::get_if<client::ResumeSession>(&message)) {
            auto it = tokens_.find(std::string(m->refresh_token.view()));
            if (it == tokens_.end()) return c.send(failed({E::SessionExpired{}}));
            std::string email = it->second;
            // A refresh token works once: it is dropped here and session_for issues its successor,
            // so using the old one again gets SessionExpired.
            tokens_.erase(it);
            last_resumed_ = email;
            return c.send(session_for(email));
        }
        if (std::holds_alternative<client::SignOut>(message)) {
            // Drops every refresh token of the address that last resumed a session on any
            // connection, as last_resumed_ is shared. The erase call returns the next iterator,
            // which keeps the loop valid.
            for (auto it = tokens_.begin(); it != tokens_.end();)
                it = it->second == last_resumed_ ? tokens_.erase(it) : std::next(it);
            c.close();
            return false;
        }
        if (std::holds_alternative<client::ServerStatusQuery>(message))
            return c.send(server::ServerStatus{g_maintenance.load()});
        if (auto* m = std::get_if<client::LauncherBackgroundRequest>(&message)) {
            if (image_.empty()) return c.send(server::LauncherBackgroundUnavailable{});
            std::size_t offset = m->offset;
            // Only a request from the start can be answered as not modified; with a later offset
            // the matching digest means a download being continued.
            if (m->known_sha256 && *m->known_sha256 == digest_ && offset == 0)
                return c.send(server::LauncherBackgroundNotModified{});
            // A different digest means that the client's earlier bytes belong to another picture,
            // so sending starts over at 0, as it does for an offset past the end.
            if ((m->known_sha256 && *m->known_sha256 != digest_) || offset > image_.size()) offset = 0;
            // At most four chunks per request, after which the client asks again with a higher
            // offset. With the default chunk of 49152 bytes that is 196608 per request, so a
            // picture of 500000 bytes takes three requests: four chunks, four, and then three, the
            // last of 8480 bytes.
            for (int i = 0; i < 4 && offset < image_.size(); ++i) {
                std::size_t n = std::min(chunk_, image_.size() - offset);
                server::LauncherBackgroundChunk chunk{
                    digest_, static_cast<std::uint32_t>(image_.size()), static_cast<std::uint32_t>(offset),
                    std::vector<std::uint8_t>(image_.begin() + static_cast<long>(offset),
                                              image_.begin() + static_cast<long>(offset + n))};
                if (!c.send(chunk)) return false;
                offset += n;
            }
            return true;
        }
        // Other messages that decode are ignored and the connection stays open.
        return true;
    }

    std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    // codes_ maps an address to its code, while tokens_ and tickets_ map the secret to its
    // address, because those requests are looked up by the secret alone.
    std::map<std::string, std::string> codes_, tokens_, tickets_;
    std::set<std::string> under_review_, banned_, kicked_;
    std::string last_resumed_;
    std::uint32_t next_id_ = 1000;
    std::vector<std::uint8_t> image_;
    std::array<std::uint8_t, 32> digest_{};
    std::size_t chunk_;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. An option at the
        // very end yields an empty text, which the numeric options cannot convert: std::stoi and
        // std::stoul throw.
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--port")
            o.port = std::stoi(value());
        else if (a == "--cert")
            o.cert_file = value();
        else if (a == "--key")
            o.key_file = value();
        else if (a == "--expired")
            o.expired = true;
        else if (a == "--tls12")
            o.tls12 = true;
        else if (a == "--silent")
            o.silent = true;
        else if (a == "--handshake-abort")
            o.handshake_abort = true;
        else if (a == "--record")
            o.record_file = value();
        else if (a == "--script")
            o.script_file = value();
        else if (a == "--background")
            o.background_file = value();
        else if (a == "--chunk")
            o.chunk = static_cast<std::size_t>(std::stoul(value()));
        else if (a == "--maintenance")
            o.maintenance = true;
        else if (a == "--under-review")
            o.under_review.push_back(value());
        else if (a == "--banned")
            o.banned.push_back(value());
        else if (a == "--kicked")
            o.kicked.push_back(value());
        else if (a == "--account") {
            std::string v = value();
            auto colon = v.find(':');
            o.accounts.emplace_back(v.substr(0, colon), colon == std::string::npos ? "" : v.substr(colon + 1));
        } else {
            std::cerr << "unknown option " << a << "\n";
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    Options options = parse(argc, argv);
    g_maintenance = options.maintenance;
#else
    // A test that dies must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Writing to a connection that the client has closed would otherwise end the process; ignored,
    // the write fails and write_raw returns false.
    signal(SIGPIPE, SIG_IGN);
    Options options = parse(argc, argv);
    // Set before the handler is installed, so that an early SIGUSR1 is not overwritten.
    g_maintenance = options.maintenance;
    signal(SIGUSR1, [](int) { g_maintenance = !g_maintenance; });
#endif

    Identity id =
        options.cert_file.empty() ? make_identity(options.expired) : load_identity(options.cert_file, options.key_file);
    if (!id.cert || !id.key) {
        std::cerr << "no certificate\n";
        return 1;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (options.tls12) {
        // Minimum and maximum are both set, so a client that insists on TLS 1.3 cannot connect;
        // without --tls12 only the minimum is needed.
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    } else {
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    }
    SSL_CTX_use_certificate(ctx, id.cert);
    SSL_CTX_use_PrivateKey(ctx, id.key);
    // With the cache off and no tickets below, TLS sessions cannot be resumed and each connection
    // makes a full handshake. The refresh tokens in World are separate from this.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx, 0);

    const int listener = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    int one = 1;
    const char* one_option = reinterpret_cast<const char*>(&one);
    // Lets a restarted server bind a fixed port while old connections on it are still in
    // TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, one_option, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
        std::perror("bind");
        return 1;
    }
    socklen_t len = sizeof addr;
    // Replaces the requested port with the real one, which matters when port 0 was asked for.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

    // Shared with the connection threads, which own a reference each.
    auto recorder = std::make_shared<Recorder>(options.record_file);
    auto script = std::make_shared<const std::vector<Section>>(
        options.script_file.empty() ? std::vector<Section>{} : load_script(options.script_file));
    auto world = std::make_shared<World>(options);
    say("fingerprint " + fingerprint(id.cert));
    // Printed once the socket is listening, so a client may connect as soon as it reads this line;
    // the system queues it until accept is called.
    say("listening " + std::to_string(ntohs(addr.sin_port)));

    std::vector<int> silent_sockets;
    for (int number = 0;; ++number) {
        const int fd = static_cast<int>(::accept(listener, nullptr, nullptr));
        if (fd < 0) continue;
        // Small frames go out at once instead of waiting to be merged with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, one_option, sizeof one);
        if (options.silent) {
            silent_sockets.push_back(fd);  // kept open and never answered
            continue;
        }
        if (options.handshake_abort) {
            // Waits for the first bytes of the client's handshake, so the connection breaks off
            // after the client has begun it.
            char buf[64];
            (void)::recv(fd, buf, sizeof buf, 0);
            close_socket(fd);
            continue;
        }
        // Detached: the server runs until a signal ends the process, threads and all; each thread
        // owns what it uses (the context is never freed), so none depends on this loop's frame.
        std::thread([=] {
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            // Created before the handshake, so that when SSL_accept fails its destructor still
            // frees the SSL object and closes the socket.
            Connection c(ssl, fd, number, *recorder);
            if (SSL_accept(ssl) != 1) return;
            // The index stops at the last section: with two sections, connections 0, 1, 2 and 3
            // play sections 0, 1, 1 and 1.
            if (!script->empty())
                play(c, (*script)[std::min<std::size_t>(static_cast<std::size_t>(number), script->size() - 1)]);
            else
                world->serve(c);
        }).detach();
    }
}
