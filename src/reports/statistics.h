#ifndef VELDRASK_REPORTS_STATISTICS_H
#define VELDRASK_REPORTS_STATISTICS_H

// Writes the counts, status classes and byte totals of the passing records.
void show_statistics();

#endif
