#pragma once
// A small tmpfs over a folder, seen by this process only: the process moves
// into a mount namespace of its own (which needs root, or a user namespace,
// and a process of one thread), so nothing outside sees the mount, and the
// system drops it when the process ends, whatever the test did.  The
// destructor unmounts it all the same.  `why` says what failed when
// `mounted` is false; a test skips then.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

struct private_tmpfs {
    std::string folder;
    bool mounted = false;
    std::string why;

    // `inside`, when given, is a folder made in the new file system.
    private_tmpfs(const std::string &at, const char *options, const std::string &inside = "") : folder(at)
    {
        if (unshare(CLONE_NEWNS) != 0) {
            why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        // Mounts made here stay here.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("mounts cannot be made private: ") + std::strerror(errno);
            return;
        }
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) {
            why = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        if (!inside.empty())
            std::filesystem::create_directories(inside);
    }
    ~private_tmpfs()
    {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    // Read-only from now on (or writable again).
    bool read_only(bool on)
    {
        return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    }
    unsigned long long free_bytes() const
    {
        struct statvfs st;
        return statvfs(folder.c_str(), &st) == 0 ? (unsigned long long)st.f_bavail * st.f_frsize : 0;
    }
};
