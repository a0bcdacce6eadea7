// The target of any export with its guards and messages: a file name, or
// standard output in the batch mode.
#ifndef VELDRASK_REPORTS_EXPORT_FILE_H
#define VELDRASK_REPORTS_EXPORT_FILE_H

#include <cstdio>
#include <string>

#include "reports/replacing_file.h"

class export_file {
   public:
    // Opens the target of `name` (replacing_file's rules). A name whose
    // final target is a log loaded in this run or a directory is refused;
    // refusal and create error are reported as errors naming `name`, and
    // false returned with nothing touched.
    bool open(const char* name);

    // Standard output as the target.
    void open_standard_output();

    std::FILE* stream() const { return file_.stream(); }

    // Whether the target is standard output, which holds the export alone.
    bool is_standard_output() const { return to_standard_output_; }

    // Gives the file its target, unless `write_failed` or the final target
    // is now a loaded log. Reports the refusal or the error as an error.
    // True when the target holds the export; nothing written on success.
    bool finish(bool write_failed);

    // The name as given, escaped for the terminal, for the success line.
    const char* shown_name() const { return shown_name_.c_str(); }

   private:
    void report_write_failed() const;

    replacing_file file_;
    std::string shown_name_;
    bool to_standard_output_ = false;
};

#endif
