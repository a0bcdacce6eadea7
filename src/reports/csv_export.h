// The export of the passing records as a CSV file for the timeline tool.
#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Asks for a file name, writes every passing record as one CSV row for the
// timeline import into "<name>.csv", and reports the outcome.
void export_filtered_entries();

// One export file filled over one or more passes over the store: the header
// first, then a row for each passing record, in large blocks.
class timeline_export {
   public:
    timeline_export() = default;
    ~timeline_export();
    timeline_export(const timeline_export&) = delete;
    timeline_export& operator=(const timeline_export&) = delete;

    // Creates the file `name`. On failure writes the create error to
    // `errors` and returns false; nothing is written then.
    bool open(const char* name, std::FILE* errors);

    // Adds a row for every record of the store that passes the filter set.
    // After a failed write it adds nothing more.
    void add_passing_entries();

    // Writes the rest, closes the file and reports: the success line on
    // standard output, or the write error on `errors`. True on success.
    bool finish(std::FILE* errors);

   private:
    bool write_block();

    std::FILE* file_ = nullptr;
    const char* name_ = nullptr;
    std::vector<char> block_;
    std::size_t used_ = 0;
    int32_t rows_ = 0;
    bool failed_ = false;
};

#endif
