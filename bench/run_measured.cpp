// Runs one command with standard input from a file and standard output sent
// to /dev/null, and prints on one line its wall-clock seconds, its peak
// resident set in KiB, its user and system seconds, and its exit status.
//
//   run_measured [--quiet] INPUT_FILE COMMAND [ARGUMENT...]
//
// --quiet also sends the command's standard error to /dev/null.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// In the child: wires the standard streams and becomes the command.
[[noreturn]] void become(const char* input, bool quiet, char** command) {
    int in = open(input, O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        (quiet && dup2(null, STDERR_FILENO) < 0)) {
        std::perror("run_measured");
        _exit(127);
    }
    close(in);
    close(null);
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool quiet = argc > 1 && std::strcmp(argv[1], "--quiet") == 0;
    if (quiet) ++first;
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--quiet] INPUT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    std::fflush(stdout);
    double started = seconds_now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) become(argv[first], quiet, argv + first + 1);

    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 1;
    }
    double wall = seconds_now() - started;
    int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %.6f %.6f %d\n", wall, usage.ru_maxrss, seconds_of(usage.ru_utime),
                seconds_of(usage.ru_stime), exit_status);
    return 0;
}
