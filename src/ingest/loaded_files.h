// The files the loader read in this run, known by device and inode, so that
// the export can refuse to put anything in their place.
#ifndef VELDRASK_INGEST_LOADED_FILES_H
#define VELDRASK_INGEST_LOADED_FILES_H

#include <sys/types.h>

#include <cstdio>

// Notes the file open as `file` as read in this run; a file whose status
// cannot be asked is not noted. Throws std::bad_alloc when no memory is left
// for the note.
void remember_loaded_file(std::FILE* file);

// Whether the file of `device` and `inode` was read in this run.
bool is_loaded_file(dev_t device, ino_t inode);

// Forgets every file noted, when the records read from them are released.
void forget_loaded_files();

#endif
