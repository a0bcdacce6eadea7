// Faults injected into the unit tests for real: allocations that fail, and
// a file system that makes no unnamed files.
#ifndef VELDRASK_TESTS_UNIT_FAULT_SUPPORT_H
#define VELDRASK_TESTS_UNIT_FAULT_SUPPORT_H

#include <cstddef>

// While one lives, every allocation through operator new of at least
// `smallest` bytes throws std::bad_alloc, as when memory has run out.
class failing_allocations {
   public:
    explicit failing_allocations(std::size_t smallest = 0);
    ~failing_allocations();
    failing_allocations(const failing_allocations&) = delete;
    failing_allocations& operator=(const failing_allocations&) = delete;
};

// While one lives, open() with O_TMPFILE fails with EOPNOTSUPP, as on a
// file system that makes no unnamed files (NFS, FAT).
class no_unnamed_files {
   public:
    no_unnamed_files();
    ~no_unnamed_files();
    no_unnamed_files(const no_unnamed_files&) = delete;
    no_unnamed_files& operator=(const no_unnamed_files&) = delete;
};

#endif
