/*
 * Converts with localtime_s, which takes the result first and returns 0 on success.
 */
#include "core/host_time.h"

bool host_local_time(std::time_t when, std::tm &out) {
    std::tm tm{};
    if (localtime_s(&tm, &when) != 0)
        return false;
    out = tm;
    return true;
}
