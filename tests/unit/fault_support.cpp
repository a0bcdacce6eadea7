/*
 * Makes memory allocation and open() fail on demand in the test binary. The guard objects only set
 * variables of this file when they are built and clear the flags when they go; allocate and
 * __wrap_open look at them on each call. With no guard alive, calls go through to malloc and the
 * real open. The flags do not count, so of two guards of one kind the first to go ends the fault
 * for both.
 */
#include "fault_support.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <new>

namespace {

// The smallest allocation that fails while failing_allocations lives.
bool allocations_fail = false;
// Read only while allocations_fail is set, so the old value may stay behind. With 0 every size
// fails; with 100, 99 bytes still succeed.
std::size_t smallest_failing = 0;
bool unnamed_files_refused = false;

void* allocate(std::size_t size) {
    if (allocations_fail && size >= smallest_failing) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhausted memory, while operator new must
    // give a block even for size 0.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

failing_allocations::failing_allocations(std::size_t smallest) {
    // The limit is set before the flag, so no allocation is judged by the limit of an earlier
    // guard.
    smallest_failing = smallest;
    allocations_fail = true;
}
failing_allocations::~failing_allocations() {
    allocations_fail = false;
}

no_unnamed_files::no_unnamed_files() {
    unnamed_files_refused = true;
}
no_unnamed_files::~no_unnamed_files() {
    unnamed_files_refused = false;
}

// Every form of new and delete is replaced, so that each block is freed by
// the allocator that made it.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so the failure becomes null
    // here.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
// free accepts null, so deleting a null pointer does nothing.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
// malloc keeps track of its blocks, so the size is not needed.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

// open() is wrapped at link time (--wrap=open) for the whole test binary.
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...);

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument exists only in calls that may create a file; reading it in others is
    // undefined. O_TMPFILE has more than one bit and shares one with O_DIRECTORY, so the whole
    // mask is compared: otherwise opening a directory would count as well.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    // Returns before the real open is reached, so errno is still the value set here when the
    // caller reads it.
    if (unnamed_files_refused && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Without a creating flag the mode is 0 here, and open ignores it.
    return __real_open(path, flags, mode);
}
