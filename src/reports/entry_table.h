#ifndef VELDRASK_REPORTS_ENTRY_TABLE_H
#define VELDRASK_REPORTS_ENTRY_TABLE_H

#include <cstdint>
#include <cstdio>

#include "ingest/log_entry.h"

// Writes the table of passing records with its head and total lines. With
// limit 0 every record is examined, with limit n > 0 only indices below n.
void show_filtered_entries(int32_t limit);

// The parts of that table, for a table written over several passes: the
// heading with the column header and rule; one row for a record; the total
// line for `rows` rows, with the empty-result line when there are none.
// Each writes to `out` and nothing else.
void print_table_head(std::FILE* out);
void print_table_row(std::FILE* out, const log_entry& entry);
void print_table_total(std::FILE* out, int64_t rows);

#endif
