#pragma once
// Which sanitizer a test is built with, for the tests that cut long runs
// there (TSan runs everything about ten times slower).  GCC says it with
// __SANITIZE_*__, clang with __has_feature.
#if defined(__has_feature)
#define TEST_HAS_FEATURE(name) __has_feature(name)
#else
#define TEST_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_THREAD__) || TEST_HAS_FEATURE(thread_sanitizer)
constexpr bool TEST_UNDER_TSAN = true;
#else
constexpr bool TEST_UNDER_TSAN = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || TEST_HAS_FEATURE(address_sanitizer)
constexpr bool TEST_UNDER_ASAN = true;
#else
constexpr bool TEST_UNDER_ASAN = false;
#endif
