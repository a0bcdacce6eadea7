// The look at a file of a directory before it is read, and its opening.
#include "ingest/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A FIFO, a socket or a device: reading one could wait for ever or never end.
bool is_irregular_file(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

}  // namespace

bool names_irregular_file(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && is_irregular_file(status.st_mode);
}

std::FILE* open_without_waiting(const char* path, bool& irregular) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    irregular = fstat(descriptor, &status) == 0 && is_irregular_file(status.st_mode);
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* file = nullptr;
    if (!irregular && flags != -1 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        file = fdopen(descriptor, "r");
    }
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}
