// The file an export writes, by what stands at its name. A regular file or
// nothing there: the new file takes the place of the name only once it is
// whole. It is written as a new file without a name in the directory of the
// final target (Linux's O_TMPFILE) and named at the end: linked to a hidden
// temporary name, then renamed over the target. Until then nothing at the
// name changes. Symbolic links are followed to their final target and stay
// links. A device, FIFO or socket is written into as it is, never replaced.
#ifndef VELDRASK_REPORTS_REPLACING_FILE_H
#define VELDRASK_REPORTS_REPLACING_FILE_H

#include <cstdio>
#include <string>

#include "reports/pending_names.h"

class replacing_file {
   public:
    replacing_file() = default;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // A file not finished is dropped: the name keeps what it held.
    ~replacing_file();

    // Opens the target of `name`. A device or socket is opened for writing,
    // a FIFO too when it has a reader (none: false at once, never waiting).
    // Otherwise the new file is made in the final target's directory, with
    // the permission bits that creating it with fopen would give under the
    // umask. Where the file system has no unnamed files, the new file gets a
    // hidden temporary name (".<name>.<pid>.<n>") beside the target at once,
    // removed on every way the process ends but SIGKILL. Returns false, with
    // nothing created, when no file can be made or opened there.
    bool create(const char* name);

    // Standard output as the target: written into and flushed, never closed.
    void use_standard_output();

    // The stream to write the contents to; valid once create succeeded.
    std::FILE* stream() const { return stream_; }

    // The final target: the resolved path the new file takes, or the name
    // opened as it is. Empty for standard output.
    const std::string& target() const { return target_; }

    enum class outcome {
        replaced,      // the target holds the new contents
        write_failed,  // flushing, syncing or closing the file failed
        name_failed,   // the file could not be given the name
    };

    // Flushes the stream. A new file is synced to its disk, given the
    // permission bits of the regular file it replaces (and its owner and
    // group where the process may set them), closed and renamed over the
    // target. Any failure drops the new file and leaves the target as it
    // was. A target written into is only flushed and closed.
    outcome finish();

   private:
    enum class target_kind { replaced, written_into, standard_output };

    bool create_new_file(const char* name);
    bool open_written_into(const char* name);
    bool link_temporary_name(int descriptor);
    void drop();

    std::FILE* stream_ = nullptr;
    target_kind kind_ = target_kind::replaced;
    std::string target_;
    std::string directory_;
    std::string temporary_;  // the new file's temporary name, once it has one
    pending_name pending_;   // the temporary name, held while it exists
};

#endif
