#include "ingest/parallel_parse.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// Below these a part is not worth a thread of its own.
constexpr std::size_t LEAST_PART_BYTES = std::size_t{64} << 10;
constexpr std::size_t LEAST_PART_LINES = 256;
constexpr int SPIN_TURNS = 200;

// How many of `threads` share `amount` when each should get `least`.
unsigned sharing(std::size_t amount, std::size_t least, unsigned threads) {
    return static_cast<unsigned>(std::clamp<std::size_t>(amount / least, 1, threads));
}

}  // namespace

worker_pool::worker_pool(unsigned threads) {
    // A thread the system cannot start leaves the work to fewer.
    try {
        for (unsigned index = 1; index < threads; ++index) {
            helpers_.emplace_back([this, index] { serve(index); });
        }
    } catch (const std::system_error&) {
    }
}

worker_pool::~worker_pool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true, std::memory_order_release);
    }
    start_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

// Waits a little by yielding before it sleeps: the next task mostly comes
// within microseconds, and waking a sleeping thread costs more than that.
template <typename Ready>
void wait_for(std::mutex& mutex, std::condition_variable& changed, Ready ready) {
    for (int turn = 0; turn < SPIN_TURNS; ++turn) {
        if (ready()) return;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, ready);
}

void worker_pool::serve(unsigned index) {
    uint64_t seen = 0;
    for (;;) {
        wait_for(mutex_, start_, [&] {
            return stopping_.load(std::memory_order_acquire) ||
                   generation_.load(std::memory_order_acquire) != seen;
        });
        if (stopping_.load(std::memory_order_acquire)) return;
        seen = generation_.load(std::memory_order_acquire);
        // Every helper reports back, so that none still reads the task
        // when the next one is set.
        if (index < count_) (*task_)(index);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

void worker_pool::run(unsigned count, const std::function<void(unsigned)>& task) {
    if (count <= 1) {
        task(0);
        return;
    }
    task_ = &task;
    count_ = count;
    running_.store(static_cast<unsigned>(helpers_.size()), std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();
    task(0);
    wait_for(mutex_, done_, [this] { return running_.load(std::memory_order_acquire) == 0; });
}

chunk_lines::chunk_lines(unsigned threads)
    : pool_(threads), parts_(threads), pending_(threads), last_lines_(threads) {}

// The lines of bytes_[begin, end), which starts a line and ends after a
// line end or at the chunk's end.
void chunk_lines::find_in_part(std::size_t begin, std::size_t end, part& into) const {
    into.lines.clear();
    into.blank_after = 0;
    into.out_of_memory = false;
    try {
        std::size_t at = begin;
        while (at < end) {
            const void* newline = std::memchr(bytes_ + at, '\n', end - at);
            const std::size_t next =
                newline != nullptr ? static_cast<const char*>(newline) + 1 - bytes_ : end;
            if (is_blank_line(bytes_ + at, next - at)) {
                ++into.blank_after;
            } else {
                into.lines.push_back({at, next - at, into.blank_after});
                into.blank_after = 0;
            }
            at = next;
        }
    } catch (const std::bad_alloc&) {
        into.out_of_memory = true;
    }
}

void chunk_lines::find_lines(const line_chunk& chunk) {
    bytes_ = chunk.bytes;
    const unsigned count = sharing(chunk.length, LEAST_PART_BYTES, pool_.threads());
    // Every part starts where a line starts.
    std::vector<std::size_t> starts(count + 1, chunk.length);
    starts[0] = 0;
    for (unsigned k = 1; k < count; ++k) {
        const std::size_t guess = std::max(starts[k - 1], chunk.length / count * k);
        const void* newline = std::memchr(bytes_ + guess, '\n', chunk.length - guess);
        starts[k] =
            newline != nullptr ? static_cast<const char*>(newline) + 1 - bytes_ : chunk.length;
    }
    pool_.run(count, [&](unsigned k) { find_in_part(starts[k], starts[k + 1], parts_[k]); });
    found_.clear();
    int64_t blanks = 0;
    for (unsigned k = 0; k < count; ++k) {
        const part& found = parts_[k];
        if (found.out_of_memory) throw std::bad_alloc();
        if (!found.lines.empty()) {
            const std::size_t first = found_.size();
            found_.insert(found_.end(), found.lines.begin(), found.lines.end());
            found_[first].blank_before += blanks;
            blanks = 0;
        }
        blanks += found.blank_after;
    }
    blank_after_ = blanks;
}

// Parses record lines [from, to) into their slots, `first` the line of
// slot 0. Each line is parsed with a terminating zero after it: written over
// the next byte, which this worker's range holds, and put back; the range's
// last line, whose next byte another worker may read, is parsed from a copy.
void chunk_lines::parse_range(unsigned worker, std::size_t from, std::size_t to, std::size_t first,
                              log_entry* slots, const char* source_path) {
    pending_long_texts& pending = pending_[worker];
    pending.clear();
    const pending_long_texts::capture held(pending);
    for (std::size_t k = from; k < to; ++k) {
        parse_result& result = results_[k - first];
        result = {line_fault::none, false, worker, pending.size(), 0};
        char* line = bytes_ + found_[k].offset;
        const std::size_t length = found_[k].length;
        log_entry& entry = slots[k - first];
        try {
            if (k + 1 < to) {
                const char next = line[length];
                line[length] = '\0';
                result.fault = parse_log_line(line, length, source_path, entry);
                line[length] = next;
            } else {
                std::string& copy = last_lines_[worker];
                copy.assign(line, length);
                result.fault = parse_log_line(copy.c_str(), length, source_path, entry);
            }
        } catch (const std::bad_alloc&) {
            result.out_of_memory = true;
        }
        result.texts = pending.size() - result.first_text;
    }
}

void chunk_lines::parse(std::size_t first, std::size_t count, log_entry* slots,
                        const char* source_path) {
    results_.resize(count);
    results_first_ = first;
    const unsigned workers = sharing(count, LEAST_PART_LINES, pool_.threads());
    pool_.run(workers, [&](unsigned worker) {
        parse_range(worker, first + count * worker / workers,
                    first + count * (worker + 1) / workers, first, slots, source_path);
    });
}

line_fault chunk_lines::settle(std::size_t k, log_entry& entry) {
    const parse_result& result = results_[k - results_first_];
    uint32_t kept = 0;
    if (result.texts > 0) {
        kept = pending_[result.worker].keep_in_store(result.first_text,
                                                     result.first_text + result.texts);
    }
    if (result.out_of_memory) throw std::bad_alloc();
    if (result.fault != line_fault::none || result.texts == 0) return result.fault;
    // The numbers the parse gave are places in the worker's list.
    const uint32_t moved = kept - result.first_text;
    if ((entry.marks & ENTRY_LONG_URL_PATH) != 0) entry.long_url_path += moved;
    if ((entry.marks & ENTRY_LONG_USER_AGENT) != 0) entry.long_user_agent += moved;
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0) entry.long_extra_texts += moved;
    return line_fault::none;
}
