// Addresses and blocks read with inet_pton, and the masks of a prefix.
#include "filter/address_block.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// Longest text of an address inet_pton is asked about, with its zero byte.
constexpr std::size_t ADDRESS_TEXT_SIZE = INET6_ADDRSTRLEN;

uint64_t big_endian_word(const unsigned char* bytes, std::size_t count) {
    uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) word = word << 8 | (k < count ? bytes[k] : 0);
    return word;
}

// The address `text` (zero-terminated) writes, or family none.
address_bits read_terminated(const char* text) {
    address_bits address{address_family::none, {0, 0}};
    unsigned char bytes[16];
    if (std::strchr(text, ':') != nullptr) {
        if (inet_pton(AF_INET6, text, bytes) != 1) return address;
        address = {address_family::v6, {big_endian_word(bytes, 8), big_endian_word(bytes + 8, 8)}};
    } else {
        if (inet_pton(AF_INET, text, bytes) != 1) return address;
        address = {address_family::v4, {big_endian_word(bytes, 4), 0}};
    }
    return address;
}

// The mask of one word whose first `bits` bits (0 to 64) are set.
uint64_t leading_ones(int bits) {
    if (bits <= 0) return 0;
    if (bits >= 64) return ~uint64_t{0};
    return ~uint64_t{0} << (64 - bits);
}

}  // namespace

address_bits read_address(const char* text, std::size_t capacity) {
    // Longer than any address: no address, and inet_pton never sees it.
    const std::size_t length = strnlen(text, capacity);
    if (length >= ADDRESS_TEXT_SIZE) return {address_family::none, {0, 0}};
    char terminated[ADDRESS_TEXT_SIZE];
    std::memcpy(terminated, text, length);
    terminated[length] = '\0';
    return read_terminated(terminated);
}

bool names_block(const char* value) {
    const char* slash = std::strchr(value, '/');
    return slash != nullptr && std::strchr(slash + 1, '/') == nullptr;
}

bool read_block(const char* value, address_block& block) {
    if (!names_block(value)) return false;
    const char* slash = std::strchr(value, '/');
    const address_bits address = read_address(value, static_cast<std::size_t>(slash - value));
    if (address.family == address_family::none) return false;
    const int longest = address.family == address_family::v4 ? 32 : 128;
    const char* digits = slash + 1;
    if (*digits == '\0') return false;
    int prefix = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        prefix = prefix * 10 + (*p - '0');
        if (prefix > longest) return false;
    }
    block.family = address.family;
    block.mask[0] = leading_ones(prefix);
    block.mask[1] = leading_ones(prefix - 64);
    block.network[0] = address.words[0] & block.mask[0];
    block.network[1] = address.words[1] & block.mask[1];
    return true;
}
