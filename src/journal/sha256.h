#pragma once
// SHA-256 through OpenSSL's libcrypto.

#include <string>
#include <string_view>

namespace velloquin {

// The 32-byte digest of `bytes`.
std::string sha256(std::string_view bytes);

// The digest of a file's bytes, read in pieces. Throws std::runtime_error
// naming the reason when the file cannot be read.
std::string sha256_of_file(const std::string& path);

// Lower-case hexadecimal, two digits a byte.
std::string hex_text(std::string_view bytes);

}  // namespace velloquin
