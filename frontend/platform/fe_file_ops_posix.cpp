/*
 * Answers each question with plain POSIX calls and leaves errno as the failing call set it.
 * Identity comes from struct stat through id_of, for descriptors and paths alike.
 */
#include "frontend/platform/fe_file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

fe_file_id id_of(const struct stat &st)
{
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size)};
}

} // namespace

bool fe_file_id_of(int fd, fe_file_id &id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    id = id_of(st);
    return true;
}

bool fe_file_id_at(const char *path, fe_file_id &id)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    id = id_of(st);
    return true;
}

bool fe_file_cut(int fd, uint64_t length)
{
    return ftruncate(fd, off_t(length)) == 0;
}

bool fe_remove_file(const char *path)
{
    return unlink(path) == 0;
}

bool fe_something_at(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

bool fe_link_to_nothing(const char *path)
{
    struct stat st;
    // lstat looks at the link itself and stat follows it; st is reused, so the link test must come
    // between them.
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && stat(path, &st) != 0;
}
