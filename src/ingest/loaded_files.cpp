// The list of the files read in this run.
#include "ingest/loaded_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

// Both parts are needed, since inode numbers repeat across devices; another path to the same file
// still matches.
struct file_identity {
    dev_t device;
    ino_t inode;
};

std::vector<file_identity> loaded_files;

}  // namespace

void remember_loaded_file(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return;
    // A file read twice is listed twice, which the search tolerates.
    loaded_files.push_back({status.st_dev, status.st_ino});
}

bool is_loaded_file(dev_t device, ino_t inode) {
    return std::any_of(loaded_files.begin(), loaded_files.end(), [&](const file_identity& file) {
        return file.device == device && file.inode == inode;
    });
}

void forget_loaded_files() {
    // The swap also releases the vector's memory, which clear() would keep.
    std::vector<file_identity>().swap(loaded_files);
}
