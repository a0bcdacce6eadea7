#include "ingest/parallel_parse.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "ingest/byte_block.h"

namespace {

// Below these a part or a run of lines is not worth a thread of its own.
constexpr std::size_t LEAST_PART_BYTES = std::size_t{64} << 10;
constexpr std::size_t LEAST_RUN_LINES = 256;

// The numbers a parse gave a record's long texts are places in its run's
// list; the texts were kept beside the store `moved` numbers further on.
void make_numbers_kept(log_entry& entry, uint32_t moved) {
    if ((entry.marks & ENTRY_LONG_URL_PATH) != 0) entry.long_url_path += moved;
    if ((entry.marks & ENTRY_LONG_USER_AGENT) != 0) entry.long_user_agent += moved;
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0) entry.long_extra_texts += moved;
}

// Calls found(after) for the position after each line end in
// bytes[begin, end), in order. The line ends of 64 bytes are found at once:
// lines are short, and a search per line would cost more than its line.
template <class Found>
void for_each_line_end(const char* bytes, std::size_t begin, std::size_t end, Found found) {
    constexpr std::size_t STRIDE = 4 * BLOCK_BYTES;
    std::size_t at = begin;
    for (; end - at >= STRIDE; at += STRIDE) {
        uint64_t ends = 0;
        for (std::size_t block = 0; block < 4; ++block) {
            const byte_block bytes_here = load_block(bytes + at + block * BLOCK_BYTES);
            ends |= uint64_t{bits_of(bytes_here == static_cast<unsigned char>('\n'))}
                    << (block * BLOCK_BYTES);
        }
        for (; ends != 0; ends &= ends - 1) {
            found(at + static_cast<std::size_t>(std::countr_zero(ends)) + 1);
        }
    }
    for (; at < end; ++at) {
        if (bytes[at] == '\n') found(at + 1);
    }
}

}  // namespace

chunk_lines::chunk_lines(worker_pool& pool)
    : pool_(pool), parts_(pool.threads()), pending_(parts_.size()), last_lines_(pool.threads()),
      with_texts_(parts_.size()) {}

unsigned chunk_lines::parts_for(std::size_t bytes) const {
    return static_cast<unsigned>(
        std::clamp<std::size_t>(bytes / LEAST_PART_BYTES, 1, parts_.size()));
}

void chunk_lines::find_lines(const line_chunk& chunk) {
    const unsigned count = parts_for(chunk.length);
    start_parts(chunk.bytes, count);
    const auto bound = [&](unsigned k) { return part_begin(chunk.length, count, k); };
    pool_.run_parts(count, [&](unsigned k, unsigned) { find_in_part(k, bound(k), bound(k + 1)); });
    join_parts(chunk);
}

void chunk_lines::start_parts(char* bytes, unsigned parts) {
    bytes_ = bytes;
    parts_used_ = parts;
}

// The lines that end in bytes_[begin, end): the first only up to its end,
// as where it begins is known when the parts are joined, then every one
// that begins after it.
void chunk_lines::find_in_part(unsigned index, std::size_t begin, std::size_t end) {
    part& into = parts_[index];
    // Counted here and stored once: the parts of other threads lie close.
    std::size_t first_end = 0;
    std::size_t last_end = begin;
    int64_t blank_after = 0;
    int64_t physical_lines = 0;
    bool out_of_memory = false;
    std::vector<found_line>& lines = into.lines;
    lines.clear();
    try {
        lines.push_back({});  // the first line's place
        for_each_line_end(bytes_, begin, end, [&](std::size_t next) {
            ++physical_lines;
            if (first_end == 0) {
                first_end = next;
            } else if (is_blank_line(bytes_ + last_end, next - last_end)) {
                ++blank_after;
            } else {
                lines.push_back({last_end, next - last_end, blank_after, physical_lines});
                blank_after = 0;
            }
            last_end = next;
        });
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    into.begin = begin;
    into.first_end = first_end;
    into.last_end = last_end;
    into.blank_after = blank_after;
    into.physical_lines = physical_lines;
    into.out_of_memory = out_of_memory;
}

void chunk_lines::join_parts(const line_chunk& chunk) {
    // The line open at a part's start began where the last part with a
    // line end had its last line end.
    std::size_t open = 0;
    int64_t blanks = 0;
    int64_t lines_before = 0;
    unsigned last_with_end = 0;
    for (unsigned k = 0; k < parts_used_; ++k) {
        part& found = parts_[k];
        if (found.out_of_memory) throw std::bad_alloc();
        found.skipped = 1;
        found.lines_before = lines_before;
        if (found.begin >= chunk.length || found.first_end == 0) {
            found.lines.resize(1);  // nothing ends in it
            found.physical_lines = 0;
            continue;
        }
        found_line& first = found.lines[0];
        first = {open, found.first_end - open, blanks, 1};
        if (is_blank_line(bytes_ + first.offset, first.length)) {
            ++blanks;
        } else {
            found.skipped = 0;
            blanks = 0;
        }
        if (found.lines.size() > 1) {
            found.lines[1].blank_before += blanks;
            blanks = 0;
        }
        blanks += found.blank_after;
        lines_before += found.physical_lines;
        open = found.last_end;
        last_with_end = k;
    }
    // Only the last line of a stream may lack its line end.
    if (open < chunk.length) {
        part& holder = parts_[last_with_end];
        const found_line last{open, chunk.length - open, blanks, holder.physical_lines + 1};
        ++holder.physical_lines;
        if (is_blank_line(bytes_ + last.offset, last.length)) {
            ++blanks;
        } else {
            holder.lines.push_back(last);
            blanks = 0;
        }
    }
    blank_after_ = blanks;
    record_lines_ = 0;
    for (unsigned k = 0; k < parts_used_; ++k) {
        parts_[k].first_record = record_lines_;
        record_lines_ += parts_[k].records();
    }
}

// Parts without record lines share their first_record with the next part:
// the last of those starting at or before `k` holds it.
const chunk_lines::part& chunk_lines::part_of(std::size_t k) const {
    const auto after = std::upper_bound(
        parts_.begin(), parts_.begin() + parts_used_, k,
        [](std::size_t line, const part& found) { return line < found.first_record; });
    return *(after - 1);
}

// Parses the record lines of run `index` into their slots on thread
// `worker`, `first` the line of slot 0. Each line is parsed with a
// terminating zero after it: written over the next byte, which no other
// thread reads, and put back; the run's last line, whose next byte may
// start the next run, is parsed from a copy.
void chunk_lines::parse_run(unsigned index, unsigned worker, std::size_t first, log_entry* slots,
                            const char* source_path, int64_t line_base) {
    const line_run run = runs_[index];
    bool fits = true;
    std::vector<std::size_t>& with_texts = with_texts_[index];
    with_texts.clear();
    pending_long_texts& pending = pending_[index];
    pending.clear();
    const pending_long_texts::capture held(pending);
    const part* holder = run.begin < run.end ? &part_of(run.begin) : nullptr;
    for (std::size_t k = run.begin; k < run.end; ++k) {
        while (k >= holder->first_record + holder->records()) ++holder;
        parse_result& result = results_[k - first];
        result = {line_fault::none, false, index, pending.size(), 0};
        const found_line& line = holder->record_line(k);
        char* text = bytes_ + line.offset;
        log_entry& entry = slots[k - first];
        try {
            if (k + 1 < run.end) {
                const char next = text[line.length];
                text[line.length] = '\0';
                result.fault = parse_log_line(text, line.length, source_path, entry);
                text[line.length] = next;
            } else {
                std::string& copy = last_lines_[worker];
                copy.assign(text, line.length);
                result.fault = parse_log_line(copy.c_str(), line.length, source_path, entry);
            }
        } catch (const std::bad_alloc&) {
            result.out_of_memory = true;
        }
        result.texts = pending.size() - result.first_text;
        if (result.fault != line_fault::none || result.out_of_memory) {
            fits = false;
            continue;
        }
        entry.line_number.set(line_base + holder->lines_before + line.line);
        if (result.texts == 0 || !fits) continue;
        try {
            with_texts.push_back(k);
        } catch (const std::bad_alloc&) {
            fits = false;
        }
    }
    run_fits_[index] = fits ? 1 : 0;
}

// A round of the whole chunk parses each part's lines as a run, on the
// thread that found them; a round of some of them shares them out evenly.
void chunk_lines::parse(std::size_t first, std::size_t count, log_entry* slots,
                        const char* source_path, int64_t line_base) {
    results_.resize(count);
    results_first_ = first;
    runs_.clear();
    if (first == 0 && count == record_lines_) {
        for (unsigned k = 0; k < parts_used_; ++k) {
            runs_.push_back({parts_[k].first_record, parts_[k].first_record + parts_[k].records()});
        }
    } else {
        const unsigned shares = pool_.sharing(count, LEAST_RUN_LINES);
        for (unsigned k = 0; k < shares; ++k) {
            runs_.push_back({first + count * k / shares, first + count * (k + 1) / shares});
        }
    }
    run_fits_.assign(runs_.size(), 1);
    pool_.run_parts(static_cast<unsigned>(runs_.size()), [&](unsigned index, unsigned worker) {
        parse_run(index, worker, first, slots, source_path, line_base);
    });
}

void chunk_lines::settle_fitting(log_entry* slots) {
    // The runs follow each other in file order, and so do the texts each
    // kept.
    for (std::size_t index = 0; index < runs_.size(); ++index) {
        const pending_long_texts& pending = pending_[index];
        if (pending.size() == 0) continue;
        const uint32_t kept = pending.keep_in_store(0, pending.size());
        for (const std::size_t k : with_texts_[index]) {
            make_numbers_kept(slots[k - results_first_], kept);
        }
    }
}

bool chunk_lines::every_line_fits() const {
    return std::all_of(run_fits_.begin(), run_fits_.end(), [](char fits) { return fits != 0; });
}

line_fault chunk_lines::settle(std::size_t k, log_entry& entry) {
    const parse_result& result = results_[k - results_first_];
    uint32_t kept = 0;
    if (result.texts > 0) {
        kept =
            pending_[result.run].keep_in_store(result.first_text, result.first_text + result.texts);
    }
    if (result.out_of_memory) throw std::bad_alloc();
    if (result.fault != line_fault::none || result.texts == 0) return result.fault;
    make_numbers_kept(entry, kept - result.first_text);
    return line_fault::none;
}
