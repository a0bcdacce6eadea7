// A file that takes the place of a name only once it is whole. It is
// written as a new file without a name in the directory of its name
// (Linux's O_TMPFILE) and named at the end: linked to a temporary name,
// then renamed over the name. Until then nothing at the name changes, and a
// process that ends early, killed or not, leaves nothing behind. The name
// itself is never opened: a symbolic link there is replaced, not followed,
// and a FIFO cannot block.
#ifndef VELDRASK_REPORTS_REPLACING_FILE_H
#define VELDRASK_REPORTS_REPLACING_FILE_H

#include <cstdio>
#include <string>

class replacing_file {
   public:
    replacing_file() = default;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // A file not finished is dropped: the name keeps what it held.
    ~replacing_file();

    // Creates the new file in the directory of `name`, with the permission
    // bits that creating it with fopen would give under the umask. Where the
    // file system has no unnamed files, the new file gets a hidden
    // temporary name beside `name` at once (then a killed process leaves
    // it). Returns false, with nothing created, when no file can be made
    // there.
    bool create(const char* name);

    // The stream to write the contents to; valid once create succeeded.
    std::FILE* stream() const { return stream_; }

    enum class outcome {
        replaced,      // the name holds the new file
        write_failed,  // flushing, syncing or closing the file failed
        name_failed,   // the file could not be given the name
    };

    // Flushes the stream, syncs the file to its disk and closes it, then
    // gives it the name, replacing whatever stood there. Any failure drops
    // the new file and leaves the name as it was.
    outcome finish();

   private:
    bool link_temporary_name(int descriptor);
    void drop();

    std::FILE* stream_ = nullptr;
    std::string name_;
    std::string directory_;
    std::string temporary_;  // the new file's temporary name, once it has one
};

#endif
