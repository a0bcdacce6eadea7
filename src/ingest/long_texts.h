#ifndef VELDRASK_INGEST_LONG_TEXTS_H
#define VELDRASK_INGEST_LONG_TEXTS_H

// The whole URL paths and user agents that outgrew their record fields, kept
// beside the record store, and the accessors through which every reader takes
// a record's whole text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ingest/log_entry.h"

// Keeps a copy of `text` beside the store; returns the number a record
// refers to it by. Throws std::bad_alloc when no memory is left for it.
uint32_t keep_long_text(std::string_view text);

// The record's URL path as it stood in the log: its field when the text fit
// there, else the whole text kept beside the store.
std::string_view full_url_path(const log_entry& entry);

// The record's user agent as it stood in the log, the same way.
std::string_view full_user_agent(const log_entry& entry);

// The extra texts of a record with ENTRY_LONG_EXTRA_TEXTS, as kept beside
// the store: each ended by a zero byte. Empty for any other record.
std::string_view extra_texts_of(const log_entry& entry);

// Releases every kept text; the numbers handed out before refer to nothing.
// Safe to call more than once.
void release_long_texts();

// The bytes of memory the kept texts hold now.
std::size_t long_text_bytes();

#endif
