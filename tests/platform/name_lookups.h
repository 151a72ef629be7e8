// Whether this test program can follow a name look-up. The driver hands a
// name to the C library's resolver, which works on it on threads that the
// C library starts itself (getaddrinfo_a); ThreadSanitizer never learns of
// those threads and fails in them. Under ThreadSanitizer the tests that
// look up a name are skipped; every other build runs them.
#pragma once

namespace corvane::tests {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kNameLookupsFollowed = false;
#else
inline constexpr bool kNameLookupsFollowed = true;
#endif

inline constexpr char kNameLookupsNotFollowed[] =
    "ThreadSanitizer cannot follow the C library's resolver threads";

}  // namespace corvane::tests
