/*
 * Starts a program with pipes on its three standard streams, feeds it input and gathers its output
 * under a time limit and a size limit. run_child prepares path, arguments and environment before
 * the fork, so that the child need not allocate memory; exec_child then sets up streams, signals,
 * directory and limits and turns into the program. A fourth pipe carries the child's errno back
 * when one of these steps fails, which tells a program that could not start from one that ended
 * badly. After that supervise moves the data and fills the result, which describe_end puts into
 * words.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Holds for stdout and stderr separately. It is tested after each read, so a stream can pass it by
// up to one 64 KiB read. describe_end repeats the figure in its text.
constexpr std::size_t OUTPUT_LIMIT = 64u << 20;

// A pipe whose two ends are closed when this goes out of scope.
struct pipe_pair {
    // -1 marks an end that is closed or handed to another owner; close_end and the destructor
    // leave it alone.
    int fd[2] = {-1, -1};
    // Close-on-exec keeps the program from inheriting spare ends: holding the write end of its own
    // stdin, it would never see the end of input.
    bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void close_end(int i) {
        if (fd[i] >= 0) close(fd[i]);
        fd[i] = -1;
    }
    ~pipe_pair() {
        close_end(0);
        close_end(1);
    }
};

// The request's entry wins over the inherited one, and a name set nowhere gives "". Comparing the
// "=" too keeps PATH from matching an entry such as PATHS=x.
std::string value_of(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& entry : env)
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    const char* inherited = std::getenv(name.c_str());
    return inherited != nullptr ? inherited : "";
}

// The inherited environment with the request's entries put over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The program's path: as given when it holds a slash, else the first
// executable of that name along PATH (of the child's environment).
std::string resolve_program(const child_request& request) {
    // Not checked here: a wrong path shows when execve fails. A relative one counts from
    // working_dir, since the child changes directory first.
    if (request.program.find('/') != std::string::npos) return request.program;
    std::string path = value_of(request.environment, "PATH");
    std::size_t start = 0;
    // With <=, the empty element after a trailing colon is still visited: for "/bin:" start
    // becomes 5, equal to the size, and "." is tried last.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + request.program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return request.program;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the exec. The closing
// null is the end mark execve expects.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Sets a resource limit when one is asked for; false when it cannot be set.
bool set_limit(int resource, const std::optional<unsigned long long>& limit) {
    if (!limit) return true;
    struct rlimit lim {};
    lim.rlim_cur = *limit;
    // Lowering the hard limit too keeps an unprivileged program from raising the soft one again.
    lim.rlim_max = *limit;
    return setrlimit(resource, &lim) == 0;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const child_request& request, const char* program, char** argv,
                             char** envp, int in, int out, int err, int report) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        int e = errno;
        (void)!write(report, &e, sizeof e);
        _exit(127);
    }
    // The runner ignores SIGPIPE, and an ignored signal stays ignored across execve; the program
    // is to start with the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (request.file_size_limit) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
    // The chain stops at the first step that fails, so errno below belongs to that step. execve
    // returns only on failure.
    if (chdir(request.working_dir.c_str()) == 0 &&
        set_limit(RLIMIT_AS, request.address_space_limit) &&
        set_limit(RLIMIT_FSIZE, request.file_size_limit)) {
        execve(program, argv, envp);
    }
    int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
}

// Appends what is readable on `fd` to `sink`; false once the pipe is at its end.
bool drain(int fd, std::string& sink) {
    char buf[65536];
    // One read for each call: supervise calls this after poll has reported the pipe, so the read
    // does not block.
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        sink.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void ignore_sigpipe_once() {
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the runner
        return true;
    }();
    (void)done;
}

void record_wait_status(int status, child_result& result) {
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

// Feeds stdin and collects both outputs until the child ends or is killed.
void supervise(pid_t pid, const child_request& request, int in, int out, int err,
               child_result& result) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + request.timeout;
    std::size_t written = 0;
    bool out_open = true, err_open = true;
    // A blocking write of a large input could hang while the child itself waits for someone to
    // empty its full stdout.
    fcntl(in, F_SETFL, O_NONBLOCK);
    // With no input the child sees the end of stdin at once; poll skips a negative descriptor.
    if (request.input.empty()) {
        close(in);
        in = -1;
    }
    int status = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        // The exit status is fetched only when both outputs are at their end, so nothing still in
        // the pipes is lost. A child may close them and run on, hence WNOHANG and another round.
        if (!out_open && !err_open) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                record_wait_status(status, result);
                if (in >= 0) close(in);
                return;
            }
        }
        pollfd fds[3] = {
            {in, POLLOUT, 0}, {out_open ? out : -1, POLLIN, 0}, {err_open ? err : -1, POLLIN, 0}};
        // With both outputs closed nothing announces the child's exit, so it is looked for every
        // 10 ms; otherwise poll wakes after at most 100 ms.
        int wait_ms = (!out_open && !err_open)
                          ? 10
                          : static_cast<int>(std::min<long long>(left.count(), 100));
        if (poll(fds, 3, wait_ms) < 0 && errno != EINTR) break;
        if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = write(in, request.input.data() + written, request.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size()) {
                close(in);  // all written, or the child closed its end
                in = -1;
            }
        }
        if (out_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            out_open = drain(out, result.out);
        if (err_open && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            err_open = drain(err, result.err);
        if (result.out.size() > OUTPUT_LIMIT || result.err.size() > OUTPUT_LIMIT) {
            result.too_much_output = true;
            break;
        }
    }
    // Reached only by a break. The status is reaped but not recorded, so `exited` stays false and
    // the flags set above tell the reason.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (in >= 0) close(in);
}

}  // namespace

child_result run_child(const child_request& request) {
    ignore_sigpipe_once();
    child_result result;
    std::string program = resolve_program(request);
    std::vector<std::string> args = request.argv;
    std::vector<std::string> env = merged_environment(request.environment);
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);

    pipe_pair in, out, err, report;
    if (!in.open() || !out.open() || !err.open() || !report.open()) {
        result.failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    pid_t pid = fork();
    if (pid < 0) {
        result.failure = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0)
        exec_child(request, program.c_str(), argv.data(), envp.data(), in.fd[0], out.fd[1],
                   err.fd[1], report.fd[1]);

    // The parent must drop its copies of the child's ends: with a write end still open here, the
    // reads from report, out and err would never reach their end.
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);
    report.close_end(1);
    int child_errno = 0;
    ssize_t n;
    // Blocks until the exec is decided: success closes the pipe and gives 0 bytes, failure gives
    // the errno.
    do n = read(report.fd[0], &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.failure = "cannot start " + program + " in " + request.working_dir + ": " +
                         std::strerror(child_errno);
        return result;
    }
    result.started = true;
    // Ownership passes to supervise; the -1 keeps the destructor of `in` from closing the same
    // number twice.
    int stdin_fd = in.fd[1];
    in.fd[1] = -1;  // supervise closes it as soon as the input is written
    supervise(pid, request, stdin_fd, out.fd[0], err.fd[0], result);
    return result;
}

std::string describe_end(const child_result& result, const child_request& request) {
    if (!result.started) return result.failure;
    // The kills come first, because such a result has neither an exit status nor a signal
    // recorded.
    if (result.timed_out)
        return "timed out after " + std::to_string(request.timeout.count() / 1000) +
               " s and was killed (a loop at the end of input?)";
    if (result.too_much_output) return "wrote more than 64 MiB and was killed";
    if (result.exited) return "exit status " + std::to_string(result.exit_status);
    return "killed by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) +
           ")";
}
