// The held names as a list the signal handler walks. The list changes only
// with the three signals blocked, so a handler never sees it half changed.
#include "reports/pending_names.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

pending_name* held_names = nullptr;
bool handlers_set = false;

void unlink_held_names() {
    for (pending_name* entry = held_names; entry != nullptr; entry = entry->next) {
        unlink(entry->path);
    }
}

// Only async-signal-safe calls: unlink, sigaction and raise. The signal is
// blocked while its handler runs, so the raised one ends the process when
// the handler returns.
void on_ending_signal(int number) {
    unlink_held_names();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    raise(number);
}

void set_handlers_once() {
    if (handlers_set) return;
    handlers_set = true;
    std::atexit(unlink_held_names);
    for (const int number : ENDING_SIGNALS) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

// The three signals blocked while it lives.
class ending_signals_blocked {
   public:
    ending_signals_blocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int number : ENDING_SIGNALS) sigaddset(&blocked, number);
        pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    }
    ~ending_signals_blocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    ending_signals_blocked(const ending_signals_blocked&) = delete;
    ending_signals_blocked& operator=(const ending_signals_blocked&) = delete;

   private:
    sigset_t before_;
};

}  // namespace

bool hold_pending_name(pending_name& entry, const std::string& path) {
    if (entry.held || path.size() >= sizeof entry.path) return false;
    ending_signals_blocked blocked;
    set_handlers_once();
    std::memcpy(entry.path, path.c_str(), path.size() + 1);
    entry.next = held_names;
    entry.held = true;
    held_names = &entry;
    return true;
}

void release_pending_name(pending_name& entry) {
    if (!entry.held) return;
    ending_signals_blocked blocked;
    pending_name** link = &held_names;
    while (*link != &entry) link = &(*link)->next;
    *link = entry.next;
    entry.held = false;
    entry.path[0] = '\0';
}
