// Addresses as numbers: a client address read from its text, and a block
// of addresses (an address and a prefix length) that an IP filter's value
// names when it holds exactly one '/'.
#ifndef VELDRASK_FILTER_ADDRESS_BLOCK_H
#define VELDRASK_FILTER_ADDRESS_BLOCK_H

#include <cstddef>
#include <cstdint>

// The families an address is read as.
enum class address_family : uint8_t { none, v4, v6 };

// An address as 128 bits, the first in the high bit of words[0]; an IPv4
// address in the high 32 bits of words[0], the rest 0.
struct address_bits {
    address_family family;
    uint64_t words[2];
};

// The address the first `capacity` bytes of `text` (up to a zero byte)
// write in the usual textual form: IPv6 when it holds a ':', else IPv4 (no
// zone index, no leading zeros). family none when they write no address.
address_bits read_address(const char* text, std::size_t capacity);

// A block: the addresses of one family whose first `prefix` bits are those
// of `network`.
struct address_block {
    address_family family;
    uint64_t network[2];  // host bits cleared
    uint64_t mask[2];

    // Whether `address` lies inside the block: same family, same prefix. A
    // block of family none holds nothing.
    bool holds(const address_bits& address) const {
        return address.family == family && family != address_family::none &&
               (address.words[0] & mask[0]) == network[0] &&
               (address.words[1] & mask[1]) == network[1];
    }
};

// Whether an IP filter's value names a block rather than one address: it
// holds exactly one '/'.
bool names_block(const char* value);

// Reads "ADDRESS/PREFIX": an address as read_address reads it, a decimal
// prefix of at most 32 (IPv4) or 128 (IPv6); host bits may be set. False,
// `block` then undefined, for anything else.
bool read_block(const char* value, address_block& block);

#endif
