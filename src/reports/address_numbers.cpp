#include "reports/address_numbers.h"

#include "ingest/log_store.h"
#include "reports/value_tally.h"

namespace {

// Counts the addresses as they come; a text's position among the distinct
// ones is its number.
value_tally& numbering() {
    static value_tally tally;
    return tally;
}

}  // namespace

void number_address(log_entry& entry) {
    numbering().add_numbered(entry.ip_address, sizeof entry.ip_address, entry.address_number);
}

void settle_address_numbers() {
    numbering().settle();
}

void number_all_addresses() {
    forget_address_numbers();
    for (int32_t i = 0; i < total_entries; ++i) number_address(all_entries[i]);
    settle_address_numbers();
}

std::size_t numbered_addresses() {
    return numbering().distinct();
}

void forget_address_numbers() {
    numbering().reset(0);
}
