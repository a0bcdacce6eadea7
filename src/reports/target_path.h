// The final target of a name that may be, or pass through, symbolic links.
#ifndef VELDRASK_REPORTS_TARGET_PATH_H
#define VELDRASK_REPORTS_TARGET_PATH_H

#include <string>

// The fully resolved path that `name` leads to, every symbolic link in it
// followed, also a last link that points at nothing yet (then the path it
// would create). Returns false, `errno` set, when a directory on the way is
// missing or cannot be read, the links loop, or the name ends in no file
// name ("dir/", ".."). Never creates or changes anything.
bool resolve_target_path(const char* name, std::string& target);

// The directory part of the resolved path `target`.
std::string directory_of(const std::string& target);

// The last part of `path`, after its last slash.
std::string base_of(const std::string& path);

#endif
