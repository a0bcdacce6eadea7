#ifndef VELDRASK_TESTS_E2E_CHILD_PROCESS_H
#define VELDRASK_TESTS_E2E_CHILD_PROCESS_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One program run: what to start, where, with which input and limits.
struct child_request {
    std::string program;            // path, or a bare name looked up in PATH
    std::vector<std::string> argv;  // argv[0] is the name the program sees
    std::string working_dir;
    std::string input;                     // written to stdin, which is then closed
    std::vector<std::string> environment;  // "NAME=value", added over the inherited ones
    std::optional<unsigned long long> address_space_limit;  // RLIMIT_AS in bytes
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: a longer write fails with
    // EFBIG, as on a full disk.
    std::optional<unsigned long long> file_size_limit;
    std::chrono::milliseconds timeout{20000};
};

struct child_result {
    std::string out;
    std::string err;
    bool started = false;          // false: nothing ran, see `failure`
    bool timed_out = false;        // killed after the timeout
    bool too_much_output = false;  // killed after the capture limit
    bool exited = false;           // ended through exit(), status in `exit_status`
    int exit_status = -1;
    int signal = 0;       // the signal that ended it, when not exited
    std::string failure;  // why it could not be started
};

// Starts the program with pipes on all three standard streams, writes the
// input and closes stdin, collects stdout and stderr until the program ends.
// Kills it (SIGKILL) when the timeout passes or an output exceeds 64 MiB.
// Never throws for a failure of the child; `started` and `failure` tell.
child_result run_child(const child_request& request);

// "exit status 3", "killed by signal 11 (Segmentation fault)", "timed out
// after 20 s", ...: how the run ended, for failure messages.
std::string describe_end(const child_result& result, const child_request& request);

#endif
