/*
 * Builds the request that starts the program under test in a throwaway directory tree. The
 * constructor makes the tree, program_request() turns it and the arguments into a child_request,
 * and the destructor deletes the tree. VELDRASK_E2E_WRAPPER is read afresh on each call and
 * decides the command line, PATH and timeout together. The scratch_dir must outlive the run, since
 * the request holds paths into it.
 */
#include "program_run.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr char PROGRAM_NAME[] = "veldrask";
constexpr int DEFAULT_TIMEOUT_S = 20;
constexpr int WRAPPED_TIMEOUT_S = 120;  // valgrind and the like are slow

// Splits on whitespace only, with no quoting, so a wrapper argument can't contain a blank. Unset
// or blank gives an empty list, meaning no wrapper.
std::vector<std::string> wrapper_words() {
    const char* wrapper = std::getenv("VELDRASK_E2E_WRAPPER");
    std::vector<std::string> words;
    std::istringstream in(wrapper != nullptr ? wrapper : "");
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

scratch_dir::scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veldrask-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directory(work());
    fs::create_directory(bin());
    fs::create_directory(root_ / "diff");
}

scratch_dir::~scratch_dir() {
    if (root_.empty()) return;
    if (keep_) {
        std::printf("[ kept     ] %s\n", root_.c_str());
        return;
    }
    std::error_code ec;
    // The iterator enters a directory only on increment, after chmod has opened it, so directories
    // a test locked can still be emptied.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    fs::remove_all(root_, ec);
}

bool program_is_wrapped() {
    return !wrapper_words().empty();
}

std::vector<std::string> program_environment(const scratch_dir& scratch) {
    std::vector<std::string> env = {"LC_ALL=C"};
    if (program_is_wrapped()) {
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + scratch.bin().string() + ":" +
                      (path != nullptr ? path : "/usr/bin:/bin"));
    }
    return env;
}

child_request program_request(const scratch_dir& scratch, const std::vector<std::string>& args) {
    const std::vector<std::string> wrapper = wrapper_words();
    child_request run;
    if (wrapper.empty()) {
        run.program = VELDRASK_BINARY;
    } else {
        std::error_code ec;
        // The target is absolute because a relative one would resolve from bin/. A second request
        // on the same scratch finds the link already there, and ec absorbs that error.
        fs::create_symlink(fs::absolute(VELDRASK_BINARY), scratch.bin() / PROGRAM_NAME, ec);
        run.program = wrapper[0];
        run.argv.assign(wrapper.begin(), wrapper.end());
    }
    // With wrapper "valgrind -q" and argument "x", argv becomes valgrind, -q, veldrask, x.
    run.argv.push_back(PROGRAM_NAME);
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.working_dir = scratch.work().string();
    run.environment = program_environment(scratch);
    run.timeout = std::chrono::seconds(wrapper.empty() ? DEFAULT_TIMEOUT_S : WRAPPED_TIMEOUT_S);
    return run;
}
