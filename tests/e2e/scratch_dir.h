// A fresh temporary directory for one run of the program, removed with
// everything in it when the run is done.
#ifndef VELDRASK_TESTS_E2E_SCRATCH_DIR_H
#define VELDRASK_TESTS_E2E_SCRATCH_DIR_H

#include <filesystem>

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

#endif
