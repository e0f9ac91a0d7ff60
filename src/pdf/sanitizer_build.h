#pragma once
// Whether this build runs under AddressSanitizer (VELLOQUIN_SANITIZE, the
// fuzz build). Its shadow memory needs terabytes of address space, so an
// address-space limit cannot be set; its reports go to standard error.

namespace velloquin {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool built_with_sanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool built_with_sanitizers = true;
#else
inline constexpr bool built_with_sanitizers = false;
#endif
#else
inline constexpr bool built_with_sanitizers = false;
#endif

}  // namespace velloquin
