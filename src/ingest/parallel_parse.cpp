#include "ingest/parallel_parse.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Below these a part is not worth a thread of its own.
constexpr std::size_t LEAST_PART_BYTES = std::size_t{64} << 10;
constexpr std::size_t LEAST_PART_LINES = 256;

// The numbers a parse gave a record's long texts are places in its worker's
// list; the texts were kept beside the store `moved` numbers further on.
void make_numbers_kept(log_entry& entry, uint32_t moved) {
    if ((entry.marks & ENTRY_LONG_URL_PATH) != 0) entry.long_url_path += moved;
    if ((entry.marks & ENTRY_LONG_USER_AGENT) != 0) entry.long_user_agent += moved;
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0) entry.long_extra_texts += moved;
}

}  // namespace

chunk_lines::chunk_lines(worker_pool& pool)
    : pool_(pool), parts_(pool.threads()), pending_(pool.threads()), last_lines_(pool.threads()),
      with_texts_(pool.threads()) {}

// The lines of bytes_[begin, end), which starts a line and ends after a
// line end or at the chunk's end.
void chunk_lines::find_in_part(std::size_t begin, std::size_t end, part& into) const {
    into.lines.clear();
    into.blank_after = 0;
    into.physical_lines = 0;
    into.out_of_memory = false;
    try {
        std::size_t at = begin;
        while (at < end) {
            const void* newline = std::memchr(bytes_ + at, '\n', end - at);
            const std::size_t next =
                newline != nullptr ? static_cast<const char*>(newline) + 1 - bytes_ : end;
            ++into.physical_lines;
            if (is_blank_line(bytes_ + at, next - at)) {
                ++into.blank_after;
            } else {
                into.lines.push_back({at, next - at, into.blank_after, into.physical_lines});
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
    const unsigned count = pool_.sharing(chunk.length, LEAST_PART_BYTES);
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
    // Where each part's lines go among the chunk's, and what they count
    // from: the parts are put together side by side, as they were found.
    std::size_t lines = 0;
    int64_t blanks = 0;
    int64_t lines_before = 0;
    for (unsigned k = 0; k < count; ++k) {
        part& found = parts_[k];
        if (found.out_of_memory) throw std::bad_alloc();
        found.first_line = lines;
        found.lines_before = lines_before;
        found.blanks_before = blanks;
        if (!found.lines.empty()) blanks = 0;
        blanks += found.blank_after;
        lines += found.lines.size();
        lines_before += found.physical_lines;
    }
    blank_after_ = blanks;
    found_.resize(lines);
    pool_.run(count, [&](unsigned k) {
        const part& found = parts_[k];
        found_line* into = found_.data() + found.first_line;
        for (const found_line& line : found.lines) {
            *into = line;
            into->line += found.lines_before;
            ++into;
        }
        if (!found.lines.empty()) found_[found.first_line].blank_before += found.blanks_before;
    });
}

// Parses record lines [from, to) into their slots, `first` the line of
// slot 0. Each line is parsed with a terminating zero after it: written over
// the next byte, which this worker's range holds, and put back; the range's
// last line, whose next byte another worker may read, is parsed from a copy.
void chunk_lines::parse_range(unsigned worker, std::size_t from, std::size_t to, std::size_t first,
                              log_entry* slots, const char* source_path, int64_t line_base) {
    bool fits = true;
    std::vector<std::size_t>& with_texts = with_texts_[worker];
    with_texts.clear();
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
        if (result.fault != line_fault::none || result.out_of_memory) {
            fits = false;
            continue;
        }
        entry.line_number.set(line_base + line_in_chunk(k));
        if (result.texts == 0 || !fits) continue;
        try {
            with_texts.push_back(k);
        } catch (const std::bad_alloc&) {
            fits = false;
        }
    }
    worker_fits_[worker] = fits ? 1 : 0;
}

void chunk_lines::parse(std::size_t first, std::size_t count, log_entry* slots,
                        const char* source_path, int64_t line_base) {
    results_.resize(count);
    results_first_ = first;
    const unsigned workers = pool_.sharing(count, LEAST_PART_LINES);
    worker_fits_.assign(workers, 1);
    pool_.run(workers, [&](unsigned worker) {
        parse_range(worker, first + count * worker / workers,
                    first + count * (worker + 1) / workers, first, slots, source_path, line_base);
    });
}

void chunk_lines::settle_fitting(log_entry* slots) {
    // The workers' ranges follow each other in file order, and so do the
    // texts each kept.
    for (std::size_t worker = 0; worker < worker_fits_.size(); ++worker) {
        const pending_long_texts& pending = pending_[worker];
        if (pending.size() == 0) continue;
        const uint32_t kept = pending.keep_in_store(0, pending.size());
        for (const std::size_t k : with_texts_[worker]) {
            make_numbers_kept(slots[k - results_first_], kept);
        }
    }
}

bool chunk_lines::every_line_fits() const {
    return std::all_of(worker_fits_.begin(), worker_fits_.end(),
                       [](char fits) { return fits != 0; });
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
    make_numbers_kept(entry, kept - result.first_text);
    return line_fault::none;
}
