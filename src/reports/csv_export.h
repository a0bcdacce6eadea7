// The export of the passing records as a CSV file for the timeline tool.
#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reports/replacing_file.h"

// One export filled over one or more passes over the store: the header
// first, then a row for each passing record, in large blocks, into a new
// file that takes the place of the name only when it is whole (dropped if
// the export does not finish).
class timeline_export {
   public:
    timeline_export() = default;
    timeline_export(const timeline_export&) = delete;
    timeline_export& operator=(const timeline_export&) = delete;

    // Creates the new file for `name`. A name that is a log loaded in this
    // run or a directory is refused; refusal and create error are reported
    // as errors, and false returned with nothing touched.
    bool open(const char* name);

    // Adds a row for every record of the store that passes the filter set.
    // After a failed write it adds nothing more. Throws std::bad_alloc when
    // no memory is left for a row.
    void add_passing_entries();

    // Writes the rest and gives the file its name, unless the name is now
    // a loaded log; writes the success line (and the warning on rows
    // without a valid time) on standard output, or reports the refusal or
    // error as an error. True when the file took the name.
    bool finish();

   private:
    bool write_block();

    replacing_file file_;
    const char* name_ = nullptr;
    std::vector<char> block_;
    std::size_t used_ = 0;
    int64_t rows_ = 0;
    int64_t without_valid_time_ = 0;  // rows whose time names no real instant
    bool failed_ = false;
};

#endif
