#include "service/secret_redaction.h"

#include <string_view>

namespace velloquin {

namespace {

// Shorter "secrets" are not worth hiding and would garble every message.
constexpr std::size_t shortest_secret = 4;
constexpr std::string_view replacement = "[redacted]";

// The password of "scheme://user:password@host/...", or empty.
std::string url_password(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return {};
    const std::string_view user_info = authority.substr(0, at);
    const auto colon = user_info.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(user_info.substr(colon + 1));
}

std::string without_secret(std::string message, const std::string& secret) {
    if (secret.size() < shortest_secret) return message;
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at)) {
        message.replace(at, secret.size(), replacement);
        at += replacement.size();
    }
    return message;
}

}  // namespace

std::vector<std::string> secrets_of(const service_settings& settings) {
    std::vector<std::string> secrets;
    for (std::string secret : {settings.api_key, url_password(settings.base_url)}) {
        if (secret.size() >= shortest_secret) secrets.push_back(std::move(secret));
    }
    return secrets;
}

std::string without_secrets(std::string message, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) message = without_secret(std::move(message), secret);
    return message;
}

}  // namespace velloquin
