#ifndef VELDRASK_REPORTS_ENTRY_TABLE_H
#define VELDRASK_REPORTS_ENTRY_TABLE_H

#include <cstdint>

// Writes the table of passing records with its head and total lines. With
// limit 0 every record is examined, with limit n > 0 only indices below n.
void show_filtered_entries(int32_t limit);

#endif
