#ifndef VELDRASK_INGEST_LONG_TEXTS_H
#define VELDRASK_INGEST_LONG_TEXTS_H

// The whole URL paths and user agents that outgrew their record fields, kept
// beside the record store, and the accessors through which every reader takes
// a record's whole text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/log_entry.h"

// Keeps a copy of `text` beside the store; returns the number a record
// refers to it by. Throws std::bad_alloc when no memory is left for it. On
// a thread that holds a capture (below) the text goes to its pending list,
// and the number returned is its place there.
uint32_t keep_long_text(std::string_view text);

// The long texts of lines parsed off the main thread, held back so that the
// main thread keeps them in file order and the numbers come out as one
// thread gives them. Not shared: one list per thread.
class pending_long_texts {
   public:
    // While it lives, keep_long_text on the calling thread appends to `list`.
    class capture {
       public:
        explicit capture(pending_long_texts& list);
        ~capture();
        capture(const capture&) = delete;
        capture& operator=(const capture&) = delete;
    };

    // The number of texts held; the place the next one takes.
    uint32_t size() const { return static_cast<uint32_t>(texts_.size()); }

    // Keeps the texts at places [from, to) beside the store in order, as
    // keep_long_text does; returns the number the first one got (the others
    // follow it). Throws std::bad_alloc as keep_long_text does.
    uint32_t keep_in_store(uint32_t from, uint32_t to) const;

    // Forgets every text held.
    void clear() { texts_.clear(); }

   private:
    friend uint32_t keep_long_text(std::string_view text);
    std::vector<std::string> texts_;
};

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
