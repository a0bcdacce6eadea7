#ifndef VELDRASK_INGEST_MONTH_NAMES_H
#define VELDRASK_INGEST_MONTH_NAMES_H

// The twelve month names of a log time and their one lookup: the three bytes
// of a name taken as one number, hashed to one of sixteen slots, and compared
// with the single name that may stand there. It lives in a header so that
// the parser's walk gets it inlined.
#include <cstddef>
#include <cstdint>
#include <iterator>

inline constexpr const char* MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The three bytes of a month name as one number, first byte lowest.
constexpr uint32_t month_key(const char* name) {
    auto byte = [name](std::size_t k) { return uint32_t{static_cast<unsigned char>(name[k])}; };
    return byte(0) | byte(1) << 8 | byte(2) << 16;
}

// The slot of a key among sixteen: the top four bits of the key multiplied
// by 26599 (modulo 2^32). The multiplier means nothing in itself; it is one
// of those, found by trying them in turn, that give each of the twelve names
// a slot of its own (make_month_slots checks it).
constexpr unsigned month_slot(uint32_t key) {
    return (key * 26599u) >> 28;
}

struct month_slots {
    uint32_t key[16] = {};
    int month[16] = {};
    bool distinct = true;
};

constexpr month_slots make_month_slots() {
    month_slots slots;
    for (std::size_t i = 0; i < std::size(MONTH_NAMES); ++i) {
        const uint32_t key = month_key(MONTH_NAMES[i]);
        const unsigned slot = month_slot(key);
        if (slots.month[slot] != 0) slots.distinct = false;
        slots.key[slot] = key;
        slots.month[slot] = static_cast<int>(i) + 1;
    }
    return slots;
}

inline constexpr month_slots MONTH_SLOTS = make_month_slots();
static_assert(MONTH_SLOTS.distinct, "every month needs a slot of its own");

// 1 to 12 when the three bytes at `name` are one of the month names
// (case-sensitive), else 0. Reads all three bytes.
inline int known_month(const char* name) {
    const uint32_t key = month_key(name);
    const unsigned slot = month_slot(key);
    return MONTH_SLOTS.key[slot] == key ? MONTH_SLOTS.month[slot] : 0;
}

// The month of a time the parser reads field by field: 1 to 12 as
// known_month, and 1 for any other three bytes. Reads all three bytes.
inline int month_name_to_number(const char* name) {
    const int month = known_month(name);
    return month != 0 ? month : 1;
}

#endif
