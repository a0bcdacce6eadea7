// The rules that filters become to be judged, one kind per way of matching:
// a status code compared whole, a range of times, an address compared
// whole, a block of addresses, and a case-folded substring. Each kind is made from the value of a
// filter and judges one record field.
#ifndef VELDRASK_FILTER_CATEGORY_RULES_H
#define VELDRASK_FILTER_CATEGORY_RULES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/address_block.h"
#include "filter/text_search.h"
#include "ingest/byte_block.h"
#include "ingest/log_entry.h"

// -1 when a is earlier than b, 0 when equal, 1 when later; fields compared
// as they stand from year down to second.
inline int compare_times(log_time a, log_time b) {
    const int32_t log_time::*const fields[] = {&log_time::year,   &log_time::month,
                                               &log_time::day,    &log_time::hour,
                                               &log_time::minute, &log_time::second};
    for (const auto field : fields) {
        if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
    }
    return 0;
}

// A status code; it matches the same code.
struct code_rule {
    int32_t code;

    bool matches(int32_t status_code) const { return code == status_code; }
};

// A range of times; it holds both its ends and what lies between them.
struct range_rule {
    log_time start;
    log_time end;

    bool matches(log_time time) const {
        return compare_times(start, time) <= 0 && compare_times(time, end) <= 0;
    }
};

inline constexpr std::size_t ADDRESS_BYTES = sizeof(log_entry::ip_address);

// A record's address field, which may be loaded whole, with its first
// eight bytes taken at once.
struct address_field {
    const unsigned char* bytes;
    uint64_t head;
};

// An address; it matches the same address, case and all.
struct address_rule {
    char ip_address[ADDRESS_BYTES];  // zero-padded
    std::size_t compared;            // text length with its terminator
    uint64_t head;                   // first eight bytes, masked
    uint64_t head_mask;              // the compared ones among them

    // From the address's first ADDRESS_BYTES - 1 bytes.
    void prepare(const char* address);
    static address_field judged(const char (&field)[ADDRESS_BYTES]) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(field);
        return {bytes, load_word(bytes)};
    }
    // The bytes past the first eight are compared a word at a time, the
    // last word ending with the terminator, so nothing past it is read.
    bool matches(const address_field& field) const {
        if ((field.head & head_mask) != head) return false;
        if (compared <= sizeof head) return true;
        std::size_t k = sizeof head;
        for (; k + sizeof head < compared; k += sizeof head) {
            if (load_word(field.bytes + k) != load_word(ip_address + k)) return false;
        }
        const std::size_t last = compared - sizeof head;
        return load_word(field.bytes + last) == load_word(ip_address + last);
    }
    // How many bytes of a record's field matching reads at most.
    std::size_t bytes_read() const { return compared; }
};

// A block of addresses; it matches a record's address of the same family
// inside it, never a field that is no address.
struct block_rule {
    address_block block;

    // From an IP filter's value that names a block; one that cannot be read
    // as a block matches nothing.
    void prepare(const char* value) {
        if (!read_block(value, block)) block.family = address_family::none;
    }
    bool matches(const address_bits& address) const { return block.holds(address); }
};

// A pattern of at most `Longest` bytes; it matches a text that holds it
// whole, ASCII letters without case.
template <std::size_t Longest>
struct pattern_rule {
    folded_pattern<Longest> pattern;

    void prepare(const char* text) { fold_pattern(text, pattern); }
    bool matches(const text_span& text) const { return occurs_in(text, pattern); }
};

#endif
