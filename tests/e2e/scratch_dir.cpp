/*
 * Creates a uniquely named directory tree under TMPDIR, or /tmp if that is unset or empty, and
 * deletes it on destruction unless told to keep it.
 */
#include "scratch_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veldrask-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path. On failure root_
    // stays empty, which ok() and the destructor test.
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directory(work());
    fs::create_directory(bin());
    fs::create_directory(root_ / "diff");
}

scratch_dir::~scratch_dir() {
    if (root_.empty()) return;
    if (keep_) {
        std::printf("[ kept     ] %s\n", root_.c_str());
        return;
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    fs::remove_all(root_, ec);
}
