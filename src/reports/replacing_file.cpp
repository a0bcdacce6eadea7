// The new file made without a name, and the naming that makes it replace
// the old one.
#include "reports/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// As fopen creates a file; the umask takes its bits off.
constexpr mode_t CREATED_MODE = 0666;
// Temporary names tried before giving up; another process may hold some.
constexpr int NAME_TRIES = 100;

// The directory part of `name`: "." for a bare name.
std::string directory_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// A hidden name beside `name`, numbered by `attempt`.
std::string temporary_name(const std::string& directory, const std::string& name, int attempt) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return directory + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
}

// Whether a failed open with O_TMPFILE means that the file system (or the
// kernel) makes no unnamed files.
bool has_no_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR;
}

}  // namespace

replacing_file::~replacing_file() {
    drop();
}

bool replacing_file::create(const char* name) {
    name_ = name;
    directory_ = directory_of(name_);
    int descriptor = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CREATED_MODE);
    if (descriptor < 0 && has_no_unnamed_files(errno)) {
        for (int attempt = 0; attempt < NAME_TRIES && descriptor < 0; ++attempt) {
            temporary_ = temporary_name(directory_, name_, attempt);
            descriptor =
                open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CREATED_MODE);
            if (descriptor < 0) temporary_.clear();
            if (descriptor < 0 && errno != EEXIST) break;
        }
    }
    if (descriptor < 0) return false;
    stream_ = fdopen(descriptor, "w");
    if (stream_ != nullptr) return true;
    close(descriptor);
    drop();
    return false;
}

// An unnamed file is given a temporary name through /proc, which links the
// open file for any user.
bool replacing_file::link_temporary_name(int descriptor) {
    if (!temporary_.empty()) return true;
    const std::string open_file = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        std::string candidate = temporary_name(directory_, name_, attempt);
        if (linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            temporary_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The temporary name is linked while the file is still open, as linking
// needs it open; a process killed between that and the rename leaves it.
replacing_file::outcome replacing_file::finish() {
    std::FILE* stream = std::exchange(stream_, nullptr);
    const int descriptor = fileno(stream);
    const bool written =
        std::ferror(stream) == 0 && std::fflush(stream) == 0 && fsync(descriptor) == 0;
    const bool named = written && link_temporary_name(descriptor);
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        drop();
        return outcome::write_failed;
    }
    if (!named || std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        drop();
        return outcome::name_failed;
    }
    temporary_.clear();
    return outcome::replaced;
}

void replacing_file::drop() {
    if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}
