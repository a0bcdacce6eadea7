// The export of the passing records as a CSV file for the timeline tool.
#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

// Asks for a file name, writes every passing record as one CSV row for the
// timeline import into "<name>.csv", and reports the outcome.
void export_filtered_entries();

#endif
