#pragma once
// Makes a file unreadable to this thread, also when the tests run as root:
// mode 000, and for as long as the guard lives the two capabilities that
// let root read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are
// lowered from the thread's effective set.  Writing into folders the thread
// owns still works, so the program can save beside the file.
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class unreadable_file {
public:
    explicit unreadable_file(const std::string &path) {
        chmod(path.c_str(), 0);
        if (syscall(SYS_capget, &header_, saved_) == 0) {
            __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        works_ = fd < 0;
        if (fd >= 0) close(fd);
    }
    ~unreadable_file() {
        if (lowered_) syscall(SYS_capset, &header_, saved_);
    }
    unreadable_file(const unreadable_file &) = delete;
    unreadable_file &operator=(const unreadable_file &) = delete;
    // False when this process reads the file all the same.
    bool works() const { return works_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool works_ = false;
};
