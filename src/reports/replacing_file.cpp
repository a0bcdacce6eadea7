// The new file made without a name, and the naming that makes it replace
// the old one; or a device, FIFO or socket written into as it stands.
#include "reports/replacing_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "reports/pending_names.h"
#include "reports/target_path.h"

namespace {

// As fopen creates a file; the umask takes its bits off.
constexpr mode_t CREATED_MODE = 0666;
// Temporary names tried before giving up; another process may hold some.
constexpr int NAME_TRIES = 100;

// A hidden name beside `target`, numbered by `attempt`.
std::string temporary_name(const std::string& directory, const std::string& target, int attempt) {
    const std::string prefix = directory == "/" ? "/." : directory + "/.";
    return prefix + base_of(target) + "." + std::to_string(getpid()) + "." +
           std::to_string(attempt);
}

// Whether a failed open with O_TMPFILE means that the file system (or the
// kernel) makes no unnamed files.
bool has_no_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR;
}

// What stands at the name, its links followed, is written into rather than
// replaced.
bool is_written_into(const struct stat& status) {
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
           S_ISSOCK(status.st_mode);
}

// A stream socket's listener at `path`, connected; -1 when there is none.
int connect_socket(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(address.sun_path, path);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return descriptor;
    }
    close(descriptor);
    return -1;
}

// Opened without waiting: a FIFO without a reader fails with ENXIO at once
// rather than blocking the dialogue. Writes then wait as usual.
int open_without_waiting(const char* path) {
    const int descriptor = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// The new file takes the permission bits of the regular file it replaces,
// and its owner and group as far as this process may give them.
bool take_old_mode(int descriptor, const std::string& target) {
    struct stat old;
    if (stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) return false;
        if (fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
            return false;
        }
    }
    // After the owner, which may clear the set-user-ID bits.
    return fchmod(descriptor, old.st_mode & 07777) == 0;
}

}  // namespace

replacing_file::~replacing_file() {
    drop();
}

bool replacing_file::create(const char* name) {
    struct stat status;
    if (stat(name, &status) == 0 && is_written_into(status)) return open_written_into(name);
    return create_new_file(name);
}

void replacing_file::use_standard_output() {
    kind_ = target_kind::standard_output;
    target_.clear();
    stream_ = stdout;
}

bool replacing_file::open_written_into(const char* name) {
    kind_ = target_kind::written_into;
    target_ = name;
    struct stat status;
    if (stat(name, &status) != 0) return false;
    const int descriptor =
        S_ISSOCK(status.st_mode) ? connect_socket(name) : open_without_waiting(name);
    if (descriptor < 0) return false;
    stream_ = fdopen(descriptor, "w");
    if (stream_ != nullptr) return true;
    close(descriptor);
    return false;
}

bool replacing_file::create_new_file(const char* name) {
    kind_ = target_kind::replaced;
    if (!resolve_target_path(name, target_)) return false;
    directory_ = directory_of(target_);
    int descriptor = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CREATED_MODE);
    if (descriptor < 0 && has_no_unnamed_files(errno)) {
        for (int attempt = 0; attempt < NAME_TRIES && descriptor < 0; ++attempt) {
            temporary_ = temporary_name(directory_, target_, attempt);
            // Held before it exists, so that no moment leaves it unheld.
            if (!hold_pending_name(pending_, temporary_)) break;
            descriptor =
                open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CREATED_MODE);
            if (descriptor >= 0) break;
            const int error = errno;
            release_pending_name(pending_);
            temporary_.clear();
            if (error != EEXIST) break;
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
        std::string candidate = temporary_name(directory_, target_, attempt);
        if (!hold_pending_name(pending_, candidate)) return false;
        if (linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            temporary_ = std::move(candidate);
            return true;
        }
        const int error = errno;
        release_pending_name(pending_);
        if (error != EEXIST) return false;
    }
    return false;
}

// The temporary name is linked while the file is still open, as linking
// needs it open.
replacing_file::outcome replacing_file::finish() {
    std::FILE* stream = std::exchange(stream_, nullptr);
    if (kind_ == target_kind::standard_output) {
        return std::fflush(stream) == 0 && std::ferror(stream) == 0 ? outcome::replaced
                                                                    : outcome::write_failed;
    }
    if (kind_ == target_kind::written_into) {
        const bool written = std::ferror(stream) == 0 && std::fflush(stream) == 0;
        const bool closed = std::fclose(stream) == 0;
        return written && closed ? outcome::replaced : outcome::write_failed;
    }
    const int descriptor = fileno(stream);
    const bool written = std::ferror(stream) == 0 && std::fflush(stream) == 0 &&
                         take_old_mode(descriptor, target_) && fsync(descriptor) == 0;
    const bool named = written && link_temporary_name(descriptor);
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        drop();
        return outcome::write_failed;
    }
    if (!named || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        drop();
        return outcome::name_failed;
    }
    release_pending_name(pending_);
    temporary_.clear();
    return outcome::replaced;
}

void replacing_file::drop() {
    if (stream_ != nullptr && kind_ != target_kind::standard_output) {
        std::fclose(stream_);
    }
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    release_pending_name(pending_);
    temporary_.clear();
}
