// The NVRAM file cases that need POSIX file modes.
#include <sys/stat.h>

#include <memory>

#include "tests/core/test_guard.h"
#include "tests/game/glue_nvram_file.h"

// A file that cannot be read (mode 000, for root too) is kept like one the
// game refuses.
TEST_F(GlueNvramFile, UnreadableFileKeptBesideTheNewOne) {
    const std::string path = nvram_file();
    ASSERT_FALSE(path.empty());
    kept_beside_the_new_one(path, {"unreadable", good, "cannot read: Permission denied",
                                   [](const std::string &p) -> std::shared_ptr<void> {
                                       auto lock = std::make_shared<unreadable_file>(p);
                                       return lock->works() ? lock : nullptr;
                                   },
                                   [](const std::string &p) { chmod(p.c_str(), 0644); }});
}
