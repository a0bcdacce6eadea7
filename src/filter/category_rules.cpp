// The preparation of an address rule.
#include "filter/category_rules.h"

#include <algorithm>

#include "ingest/text_field.h"

void address_rule::prepare(const char* address) {
    std::memset(ip_address, 0, sizeof ip_address);
    copy_to_field(ip_address, address);
    compared = std::strlen(ip_address) + 1;
    unsigned char mask[sizeof(uint64_t)] = {};
    // Set as bytes in memory order: for "::1" `compared` is 4, so the mask covers the three
    // characters and the terminator.
    std::memset(mask, 0xFF, std::min(compared, sizeof mask));
    std::memcpy(&head_mask, mask, sizeof mask);
    head = load_word(ip_address) & head_mask;
}
