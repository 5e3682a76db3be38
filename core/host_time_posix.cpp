/*
 * Converts into a local tm and copies it only on success.
 */
#include "core/host_time.h"

bool host_local_time(std::time_t when, std::tm &out) {
    std::tm tm{};
    if (!localtime_r(&when, &tm))
        return false;
    out = tm;
    return true;
}
