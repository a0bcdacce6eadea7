// The target found one link at a time: the directory resolved by realpath,
// then the last part looked at and, while it is a link, read and followed.
#include "reports/target_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MOST_LINKS = 40;

bool resolve_directory(const std::string& directory, std::string& resolved) {
    char* path = realpath(directory.c_str(), nullptr);
    if (path == nullptr) return false;
    resolved = path;
    std::free(path);
    return true;
}

std::string joined(const std::string& directory, const std::string& base) {
    return directory == "/" ? "/" + base : directory + "/" + base;
}

// The text a symbolic link holds.
bool read_link(const std::string& link, std::string& text) {
    char bytes[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), bytes, sizeof bytes);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == sizeof bytes) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(bytes, static_cast<std::size_t>(length));
    return true;
}

}  // namespace

std::string directory_of(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_target_path(const char* name, std::string& target) {
    std::string path = name;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        const std::string base = base_of(path);
        if (base.empty() || base == "." || base == "..") {
            errno = EISDIR;
            return false;
        }
        std::string directory;
        if (!resolve_directory(directory_of(path), directory)) return false;
        const std::string full = joined(directory, base);
        struct stat status;
        if (lstat(full.c_str(), &status) != 0) {
            if (errno != ENOENT) return false;
            target = full;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            target = full;
            return true;
        }
        std::string text;
        if (!read_link(full, text)) return false;
        path = !text.empty() && text[0] == '/' ? text : joined(directory, text);
    }
    errno = ELOOP;
    return false;
}
