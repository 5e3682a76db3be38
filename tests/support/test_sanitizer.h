#pragma once
// Which sanitizer a test is built with, for the tests that cut long runs
// there (TSan runs everything about ten times slower).
#if defined(__SANITIZE_THREAD__)
constexpr bool TEST_UNDER_TSAN = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool TEST_UNDER_TSAN = true;
#else
constexpr bool TEST_UNDER_TSAN = false;
#endif
#else
constexpr bool TEST_UNDER_TSAN = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool TEST_UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool TEST_UNDER_ASAN = true;
#else
constexpr bool TEST_UNDER_ASAN = false;
#endif
#else
constexpr bool TEST_UNDER_ASAN = false;
#endif
