// The case-folded substring search of the text filters: a pattern folded
// once, then looked for in a text sixteen bytes at a time, ASCII letters
// compared without regard to case and every other byte as it is. The whole
// text and the whole pattern take part.
#ifndef VELDRASK_FILTER_TEXT_SEARCH_H
#define VELDRASK_FILTER_TEXT_SEARCH_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ingest/byte_block.h"
#include "ingest/record_texts.h"

// Folds the `length` bytes at `pattern` into `bytes` and `case_bits`, and
// fills both with zeros from `length` up to `room`. A text byte t matches
// position k exactly when (t | case_bits[k]) == bytes[k]: case_bits[k] is
// 0x20 where bytes[k] is a lower-case letter, which lets both cases of that
// letter through and nothing else; elsewhere it is 0 and only the byte
// itself matches. Requires length <= room.
void fold_bytes(const char* pattern, std::size_t length, unsigned char* bytes,
                unsigned char* case_bits, std::size_t room);

// Fills `border[k]`, for each length k from 0 to `length` of a prefix of the
// folded pattern, with the length of that prefix's longest proper border
// (a prefix that is also its suffix): where a partial match goes on after a
// mismatch in the linear search.
void fill_borders(const unsigned char* bytes, std::size_t length, uint32_t* border);

// The first two positions of a folded pattern and a third, each in every
// position of a block: the test that finds the places where a match may
// begin. The third is the last position whose byte differs from the first
// position's, or the last one: a text that agrees with the first bytes of a
// long pattern for long stretches seldom agrees there too.
struct pattern_head {
    byte_block first;
    byte_block first_bits;
    byte_block second;
    byte_block second_bits;
    byte_block third;
    byte_block third_bits;
    std::size_t third_at;
};

// The head of a folded pattern of `length` bytes (both arrays zero past its
// length, at least two positions long).
pattern_head head_of(const unsigned char* bytes, const unsigned char* case_bits,
                     std::size_t length);

// The bytes a pattern of `length` bytes is folded into: whole blocks, one
// position at least after the pattern.
constexpr std::size_t folded_room(std::size_t length) {
    return (length / BLOCK_BYTES + 1) * BLOCK_BYTES;
}

// A pattern of at most `Longest` bytes, folded; both arrays zero past
// `length`.
template <std::size_t Longest>
struct folded_pattern {
    std::size_t length;
    pattern_head head;
    unsigned char bytes[folded_room(Longest)];
    unsigned char case_bits[folded_room(Longest)];
    uint32_t border[Longest + 1];
};

// Fills `out` with the folded form of the zero-terminated `pattern`; reads
// no further than `Longest` bytes or its terminator.
template <std::size_t Longest>
void fold_pattern(const char* pattern, folded_pattern<Longest>& out) {
    out.length = strnlen(pattern, Longest);
    fold_bytes(pattern, out.length, out.bytes, out.case_bits, sizeof out.bytes);
    out.head = head_of(out.bytes, out.case_bits, out.length);
    fill_borders(out.bytes, out.length, out.border);
}

// A text given only by its pointer: its bytes up to the terminator; nothing
// past the terminator is readable.
text_span bounded_text(const char* text);

// The bits of the first `count` positions of a block.
inline uint32_t first_positions(std::size_t count) {
    return count >= BLOCK_BYTES ? 0xFFFF : (uint32_t{1} << count) - 1;
}

// Whether the pattern matches the text at `at`, of which `room` >= length
// bytes may be loaded. `Pattern` is a folded_pattern or has its members.
template <class Pattern>
bool matches_at(const unsigned char* at, std::size_t room, const Pattern& p) {
    std::size_t k = 0;
    for (; k < p.length && k + BLOCK_BYTES <= room; k += BLOCK_BYTES) {
        const byte_block text = load_block(at + k) | load_block(p.case_bits + k);
        const uint32_t wanted = first_positions(p.length - k);
        if ((bits_of(text == load_block(p.bytes + k)) & wanted) != wanted) return false;
    }
    for (; k < p.length; ++k) {
        if ((at[k] | p.case_bits[k]) != p.bytes[k]) return false;
    }
    return true;
}

// Whether the folded pattern occurs in `text` at a position from `from` on,
// by Knuth, Morris and Pratt's search over the pattern's borders: each text
// byte is looked at once, whatever the text and the pattern.
template <class Pattern>
bool occurs_from(const text_span& text, std::size_t from, const Pattern& p) {
    std::size_t matched = 0;
    for (std::size_t at = from; at < text.length; ++at) {
        const unsigned char c = text.bytes[at];
        while (matched > 0 && (c | p.case_bits[matched]) != p.bytes[matched]) {
            matched = p.border[matched];
        }
        if ((c | p.case_bits[matched]) == p.bytes[matched] && ++matched == p.length) return true;
    }
    return false;
}

// Candidates compared in full before a long pattern leaves the block scan
// for the linear search: a text that keeps agreeing with the head of a long
// pattern would otherwise cost its length times the pattern's.
inline constexpr int32_t CANDIDATE_BUDGET = 256;
// Patterns up to this length compare a candidate in at most two blocks: the
// block scan stays linear for them.
inline constexpr std::size_t SHORT_PATTERN = 2 * BLOCK_BYTES;

// The block scan of occurs_in for a pattern of at least one byte and at
// most the text's length; `Budgeted` for a long pattern, which leaves for
// the linear search once CANDIDATE_BUDGET candidates have been compared.
template <bool Budgeted, class Pattern>
[[gnu::always_inline]] inline bool occurs_in_blocks(const text_span& text, const Pattern& p) {
    const std::size_t starts = text.length - p.length + 1;  // positions a match may begin at
    const pattern_head& head = p.head;
    int32_t budget = CANDIDATE_BUDGET;
    bool found = true;
    // Whether the answer is known after the candidate positions of the block
    // at i: a match begins at one, or the linear search decided the rest
    // (`found` then holds its answer).
    auto decided_among = [&](std::size_t i, uint32_t candidates) {
        if (starts - i < BLOCK_BYTES) candidates &= first_positions(starts - i);
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(candidates));
            if constexpr (Budgeted) {
                if (budget-- == 0) {
                    found = occurs_from(text, at, p);
                    return true;
                }
            }
            if (matches_at(text.bytes + at, text.readable - at, p)) return true;
        }
        return false;
    };
    std::size_t i = 0;
    // Candidates of a long pattern agree with its third position as well.
    if constexpr (Budgeted) {
        for (; i < starts && i + head.third_at + BLOCK_BYTES <= text.readable; i += BLOCK_BYTES) {
            const uint32_t candidates =
                bits_of((load_block(text.bytes + i) | head.first_bits) == head.first) &
                bits_of((load_block(text.bytes + i + 1) | head.second_bits) == head.second) &
                bits_of((load_block(text.bytes + i + head.third_at) | head.third_bits) ==
                        head.third);
            if (decided_among(i, candidates)) return found;
        }
    }
    // Candidates agree with the first two bytes of a longer pattern, which
    // leaves few to compare in full.
    if (p.length >= 2) {
        for (; i < starts && i + BLOCK_BYTES + 1 <= text.readable; i += BLOCK_BYTES) {
            const uint32_t candidates =
                bits_of((load_block(text.bytes + i) | head.first_bits) == head.first) &
                bits_of((load_block(text.bytes + i + 1) | head.second_bits) == head.second);
            if (decided_among(i, candidates)) return !Budgeted || found;
        }
    }
    for (; i < starts && i + BLOCK_BYTES <= text.readable; i += BLOCK_BYTES) {
        if (decided_among(i,
                          bits_of((load_block(text.bytes + i) | head.first_bits) == head.first))) {
            return !Budgeted || found;
        }
    }
    // The last positions, where a whole block would overrun the text.
    for (; i < starts; ++i) {
        if ((text.bytes[i] | p.case_bits[0]) == p.bytes[0] &&
            matches_at(text.bytes + i, text.readable - i, p)) {
            return true;
        }
    }
    return false;
}

// Whether the folded pattern occurs in the text without regard to the case
// of ASCII letters. Loads nothing outside the text's readable bytes. Kept
// inline: the filter walk calls it for every record.
template <class Pattern>
[[gnu::always_inline]] inline bool occurs_in(const text_span& text, const Pattern& p) {
    if (p.length == 0) return true;
    if (p.length > text.length) return false;
    if (p.length > SHORT_PATTERN) return occurs_in_blocks<true>(text, p);
    return occurs_in_blocks<false>(text, p);
}

// 1 when the whole pattern occurs in the whole text, ASCII letters compared
// without case; else 0. An empty pattern always occurs. Throws
// std::bad_alloc when no memory is left to fold the pattern in.
int search_in_string(const char* text, const char* pattern);

#endif
