// The export of the passing records as a CSV file for the timeline tool.
#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reports/export_file.h"

// One export filled over one or more passes over the store: the header
// first, then a row for each passing record, in large blocks, into a new
// file that takes the place of the name only when it is whole (dropped if
// the export does not finish).
class timeline_export {
   public:
    timeline_export() = default;
    timeline_export(const timeline_export&) = delete;
    timeline_export& operator=(const timeline_export&) = delete;

    // Opens the target of `name` (export_file's rules, errors reported);
    // false with nothing touched.
    bool open(const char* name);

    // Standard output as the target.
    void open_standard_output();

    // Adds a row for every record of the store that passes the filter set.
    // After a failed write it adds nothing more. Throws std::bad_alloc when
    // no memory is left for a row.
    void add_passing_entries();

    // Writes the rest and gives the file its name, unless the name is now
    // a loaded log; writes the success line (and the warning on rows the
    // timeline cannot place) on standard output, or reports the refusal or
    // error as an error. To standard output, the warning alone is written,
    // as an error. True when the target holds the export.
    bool finish();

   private:
    void start_block();
    bool write_block();

    export_file file_;
    std::vector<char> block_;
    std::size_t used_ = 0;
    int64_t rows_ = 0;
    int64_t without_valid_time_ = 0;  // rows the timeline cannot place in time
    bool failed_ = false;
};

#endif
