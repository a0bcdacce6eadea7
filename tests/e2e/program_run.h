// One run of the built program for an end-to-end test: the fresh
// temporary directory it runs in, and the request that starts it there.
#ifndef VELDRASK_TESTS_E2E_PROGRAM_RUN_H
#define VELDRASK_TESTS_E2E_PROGRAM_RUN_H

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

// A fresh directory for one case: work/ is the program's working directory,
// bin/ holds the name the program is started under, diff/ the report files.
class scratch_dir {
   public:
    // ok() tells whether the directory could be made.
    scratch_dir();
    // Removes it, unless keep() was called (then its path is printed).
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    bool ok() const { return !root_.empty(); }
    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path bin() const { return root_ / "bin"; }
    std::filesystem::path diff_file(const char* name) const { return root_ / "diff" / name; }
    void keep() { keep_ = true; }

   private:
    std::filesystem::path root_;
    bool keep_ = false;
};

// True when VELDRASK_E2E_WRAPPER names a command to start the program
// under (valgrind and the like).
bool program_is_wrapped();

// The environment of a run in `scratch`: the C locale and, under a wrapper,
// scratch's bin/ first on PATH.
std::vector<std::string> program_environment(const scratch_dir& scratch);

// Starts the built program as "veldrask" with `args` in scratch's work/,
// under the wrapper when one is set (its link put into bin/), with the
// environment above and a timeout that allows for the wrapper.
child_request program_request(const scratch_dir& scratch, const std::vector<std::string>& args);

#endif
