/*
 * Keeps each answer in a function static, so a later change to the environment is not seen.
 */
#include "core/host_cpu.h"

#include <cstdlib>

// "1" and "yes" ask for it; "0" and "01" do not.
bool host_baseline_asked(const char *value) { return value && value[0] != '\0' && value[0] != '0'; }

bool host_baseline_forced() {
    static const bool forced = host_baseline_asked(std::getenv("TB77_BASELINE"));
    return forced;
}

bool host_has_avx2() {
    static const bool avx2 = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }();
    return avx2;
}
