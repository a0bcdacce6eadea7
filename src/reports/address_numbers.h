// Every distinct address of a store loaded for the dialogue has a number,
// given in the order the addresses first appear, and each record holds its
// address's number, so that a count by address reads no text. The dialogue's
// load calls number_address and settle_address_numbers as its load_observer
// (log_loader.h); a streaming load numbers nothing.
#ifndef VELDRASK_REPORTS_ADDRESS_NUMBERS_H
#define VELDRASK_REPORTS_ADDRESS_NUMBERS_H

#include <cstddef>

#include "ingest/log_entry.h"

// Gives the address of a record just put in the store its number, written
// into the record by the next settle_address_numbers(); the store must not
// move until then. Throws std::bad_alloc when no memory is left.
void number_address(log_entry& entry);

// Writes every number asked for so far into its record.
void settle_address_numbers();

// Numbers the addresses of every record of the store afresh: for a store
// filled otherwise than by the loader.
void number_all_addresses();

// The distinct addresses numbered: each number is below it.
std::size_t numbered_addresses();

// Forgets every number. Safe to call more than once.
void forget_address_numbers();

#endif
