// The export of the passing records for the timeline tool: a CSV file, or
// JSON Lines with every field of the line.
#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ingest/log_entry.h"
#include "reports/export_file.h"

// The two shapes of the export.
enum class export_format {
    csv,    // the CSV header, then a row per record (csv_row.h)
    jsonl,  // an object per record on its own line (jsonl_row.h)
};

// One export filled over one or more passes over the store: the header
// first, then a row for each passing record, in large blocks, into a new
// file that takes the place of the name only when it is whole (dropped if
// the export does not finish).
class timeline_export {
   public:
    explicit timeline_export(export_format format = export_format::csv) : format_(format) {}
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
    // The rows that `Writer` puts together, each taking at most room_of's
    // bytes, its record's parts asked for ahead by `fetch`.
    template <class Writer, std::size_t (*room_of)(const log_entry&),
              void (*fetch)(const log_entry&)>
    void add_rows();

    export_format format_;
    export_file file_;
    std::vector<char> block_;
    std::size_t used_ = 0;
    int64_t rows_ = 0;
    int64_t without_valid_time_ = 0;  // rows the timeline cannot place in time
    bool failed_ = false;
};

#endif
