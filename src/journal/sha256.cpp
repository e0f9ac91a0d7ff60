/*
 * Computes SHA-256 digests with OpenSSL, in one call for bytes in memory and piece by piece for a
 * file. Both ways return the raw digest in a string that may contain zero bytes; hex_text turns
 * such bytes into printable text.
 */
#include "journal/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/unique_fd.h"

namespace velloquin {

namespace {

// Lets unique_ptr free the context on every way out of sha256_of_file, exceptions included.
struct digest_context_free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string finished(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, digest, &size) != 1) throw std::runtime_error("SHA-256 failed");
    // The size is passed along because the buffer is larger than the digest and a zero byte inside
    // it must not end the string.
    return {reinterpret_cast<const char*>(digest), size};
}

}  // namespace

std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return {reinterpret_cast<const char*>(digest), size};
}

std::string sha256_of_file(const std::string& path) {
    const unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw std::runtime_error(std::strerror(errno));
    const std::unique_ptr<EVP_MD_CTX, digest_context_free> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // Pieces of up to 65536 bytes keep memory use the same however large the file is.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal arrived before any byte was read, so nothing is lost by reading again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::strerror(errno));
        // End of file; an empty file gets here at once and yields the digest of no bytes.
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
    }
    return finished(context.get());
}

std::string hex_text(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Where char is signed, byte 0xe3 is -29 and would give a negative index. As unsigned it
        // is 227: 227 >> 4 is 14, 'e', and the low four bits are 3, '3'.
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 0x0f];
    }
    return text;
}

}  // namespace velloquin
