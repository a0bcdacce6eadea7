// The batch mode's single pass: the input loaded into a window of the
// record store, each full window decided and handed to every action, then
// reused; the actions' reports written at the end in the order given.
#include "main/batch_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "filter/match_sets.h"
#include "filter/passing_entries.h"
#include "filter/passing_set.h"
#include "ingest/load_progress.h"
#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "main/command_line.h"
#include "main/help_text.h"
#include "reports/csv_export.h"
#include "reports/entry_table.h"
#include "reports/rankings.h"
#include "reports/result_count.h"
#include "reports/statistics.h"
#include "reports/timeline.h"
#include "reports/value_tally.h"
#include "store/worker_threads.h"

namespace {

constexpr char MSG_NOTHING_READ[] = "ERROR: Aus '%s' konnte keine Log-Datei gelesen werden.\n";
constexpr char MSG_NO_SPOOL[] = "ERROR: Kann keine temporäre Datei für die Tabelle anlegen!\n";
constexpr char MSG_OUTPUT_FAILED[] = "ERROR: Fehler beim Schreiben der Ausgabe!\n";

constexpr char STANDARD_OUTPUT_NAME[] = "-";
constexpr char DEFAULT_SPOOL_DIRECTORY[] = "/tmp";
constexpr char SPOOL_NAME[] = "/veldrask-table-XXXXXX";

// Records per window: the store holds this many at once, whatever the
// size of the input; twice as many where three threads or more share the
// parsing of each window, so that each has a good part of it. On fewer the
// smaller window is faster.
constexpr int32_t WINDOW_RECORDS = 8192;
constexpr int32_t PARALLEL_WINDOW_RECORDS = 16384;
constexpr unsigned PARALLEL_WINDOW_FROM_THREADS = 3;

// One action of the run: takes the passing records of each window, then
// writes its report.
class batch_report {
   public:
    virtual ~batch_report() = default;
    // Takes what it needs of the passing records now in the store.
    virtual void take_window() = 0;
    // Writes the report for `record_count` records read in all. False when
    // its output could not be written (its error is then written).
    virtual bool finish(int64_t record_count) = 0;
};

class count_report : public batch_report {
   public:
    void take_window() override { passing_ += count_filtered_entries(); }
    bool finish(int64_t record_count) override {
        print_result_count(passing_, record_count);
        return true;
    }

   private:
    int64_t passing_ = 0;
};

class statistics_report : public batch_report {
   public:
    void take_window() override { add_passing_to_statistics(totals_); }
    bool finish(int64_t record_count) override {
        print_statistics(totals_, record_count);
        return true;
    }

   private:
    statistics_totals totals_;
};

class ranking_report : public batch_report {
   public:
    explicit ranking_report(ranked_field field) : field_(field), tally_(tally_slots_for(field)) {}
    void take_window() override { tally_passing_entries(tally_, field_); }
    bool finish(int64_t) override {
        print_ranking(tally_, field_);
        return true;
    }

   private:
    ranked_field field_;
    value_tally tally_;
};

// A file in $TMPDIR (/tmp when it is unset or empty) for the table's rows,
// its name removed at once; null when none can be made there.
std::FILE* open_spool() {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || *directory == '\0') directory = DEFAULT_SPOOL_DIRECTORY;
    std::string name = std::string(directory) + SPOOL_NAME;
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    unlink(name.c_str());
    std::FILE* spool = fdopen(descriptor, "w+");
    if (spool == nullptr) close(descriptor);
    return spool;
}

// The hours are kept across windows in a map of the hours that hold
// records: memory grows with the distinct hours met, not with the input.
class timeline_report : public batch_report {
   public:
    void take_window() override { hours_.add_passing_entries(); }
    bool finish(int64_t) override {
        print_timeline(hours_);
        return true;
    }

   private:
    hour_counts hours_;
};

// Writes `spool` from its start to standard output; false on a failure.
bool copy_to_stdout(std::FILE* spool) {
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, spool)) > 0) {
        if (std::fwrite(buffer, 1, got, stdout) != got) return false;
    }
    return std::ferror(spool) == 0;
}

// The table streams its rows to standard output when no report comes
// before it; otherwise into an unnamed temporary file, copied out when its
// turn comes, so the reports keep their order in bounded memory.
class table_report : public batch_report {
   public:
    explicit table_report(std::FILE* spool) : spool_(spool) {}
    ~table_report() override {
        if (spool_ != nullptr) std::fclose(spool_);
    }
    table_report(const table_report&) = delete;
    table_report& operator=(const table_report&) = delete;

    void take_window() override {
        // The head waits for the first records, so that a run that reads
        // nothing writes nothing.
        if (total_entries == 0) return;
        write_head();
        // Rows on the terminal first erase a progress line standing there.
        if (spool_ == nullptr) clear_progress_line();
        for_each_passing_entry(
            0, [](const log_entry&) {},
            [this](const log_entry& entry) {
                print_table_row(out(), entry);
                ++rows_;
                return true;
            });
    }
    bool finish(int64_t) override {
        write_head();
        print_table_total(out(), rows_);
        if (spool_ != nullptr && !copy_to_stdout(spool_)) {
            report_error(MSG_OUTPUT_FAILED);
            return false;
        }
        return true;
    }

   private:
    std::FILE* out() const { return spool_ != nullptr ? spool_ : stdout; }
    void write_head() {
        if (!head_written_) print_table_head(out());
        head_written_ = true;
    }

    std::FILE* spool_;  // null: straight to standard output
    bool head_written_ = false;
    int64_t rows_ = 0;
};

// The export is created before the input is read and filled window by
// window.
class export_report : public batch_report {
   public:
    explicit export_report(export_format format) : file_(format) {}
    // "-" is standard output.
    bool open(const char* name) {
        if (std::strcmp(name, STANDARD_OUTPUT_NAME) != 0) return file_.open(name);
        file_.open_standard_output();
        return true;
    }
    void take_window() override { file_.add_passing_entries(); }
    bool finish(int64_t) override { return file_.finish(); }

   private:
    timeline_export file_;
};

using report_list = std::vector<std::unique_ptr<batch_report>>;

// The report of one step, or null when it cannot be set up (its error
// written).
std::unique_ptr<batch_report> make_report(const batch_step& step, bool first) {
    switch (step.action) {
        case batch_action::count:
            return std::make_unique<count_report>();
        case batch_action::statistics:
            return std::make_unique<statistics_report>();
        case batch_action::top_ips:
            return std::make_unique<ranking_report>(ranked_field::ip_address);
        case batch_action::top_user_agents:
            return std::make_unique<ranking_report>(ranked_field::user_agent);
        case batch_action::top_url_paths:
            return std::make_unique<ranking_report>(ranked_field::url_path);
        case batch_action::timeline:
            return std::make_unique<timeline_report>();
        case batch_action::table: {
            std::FILE* spool = first ? nullptr : open_spool();
            if (!first && spool == nullptr) {
                report_error(MSG_NO_SPOOL);
                return nullptr;
            }
            return std::make_unique<table_report>(spool);
        }
        case batch_action::export_csv:
        case batch_action::export_jsonl: {
            auto report = std::make_unique<export_report>(step.action == batch_action::export_csv
                                                              ? export_format::csv
                                                              : export_format::jsonl);
            if (!report->open(step.file)) return nullptr;
            return report;
        }
    }
    return nullptr;
}

// The reports of every step, in order; empty when one cannot be set up.
report_list make_reports(const command_line& request) {
    report_list reports;
    for (const batch_step& step : request.steps) {
        std::unique_ptr<batch_report> report = make_report(step, reports.empty());
        if (report == nullptr) return {};
        reports.push_back(std::move(report));
    }
    return reports;
}

// The records of the window now in the store handed to every report, and
// the store emptied for the next window.
class window_pass {
   public:
    explicit window_pass(report_list& reports) : reports_(reports) {}

    void take_window() {
        // The counts of a run are 64-bit: no number of lines is too many.
        records_ += total_entries;
        // The records were replaced in place: every filter is decided again.
        refresh_match_sets();
        for (const std::unique_ptr<batch_report>& report : reports_) report->take_window();
        discard_entries();
    }

    int64_t records() const { return records_; }

   private:
    report_list& reports_;
    int64_t records_ = 0;
};

// The load of a batch run while it lasts: windows handed to `pass`, "-"
// for standard input.
class streamed_load {
   public:
    explicit streamed_load(window_pass& pass) {
        set_streaming_load({[&pass] { pass.take_window(); }, true});
    }
    ~streamed_load() { set_streaming_load({}); }
    streamed_load(const streamed_load&) = delete;
    streamed_load& operator=(const streamed_load&) = delete;
};

// Writes every report in order; false when one of them failed.
bool finish_reports(report_list& reports, int64_t record_count) {
    bool written = true;
    for (const std::unique_ptr<batch_report>& report : reports) {
        if (!report->finish(record_count)) written = false;
    }
    // A full disk or a closed pipe on standard output is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        report_error(MSG_OUTPUT_FAILED);
        written = false;
    }
    return written;
}

// The single pass for the request's steps over its path.
int run_steps(const command_line& request) {
    report_list reports = make_reports(request);
    if (reports.empty()) return 1;

    window_pass pass(reports);
    streamed_load streamed(pass);
    set_load_options(request.load);
    const bool shared = worker_threads() >= PARALLEL_WINDOW_FROM_THREADS;
    allocate_initial_memory(shared ? PARALLEL_WINDOW_RECORDS : WINDOW_RECORDS);
    load_log_file(request.path);
    // Nothing read is a failure; an input that was read but empty is not.
    const bool read = files_read_whole() > 0;
    if (!read) report_error(MSG_NOTHING_READ, shown_text(request.path).c_str());
    // The export asks for the loaded files once more before it takes its
    // name, and the store's release forgets them: the reports come first.
    const bool written = read && finish_reports(reports, pass.records());
    cleanup_memory();
    // An input passed over or not read whole fails the run after its reports.
    return written && inputs_passed_over() == 0 ? 0 : 1;
}

}  // namespace

int run_batch(int argc, char** argv, const char* program) {
    // Set before the options are read, so that their errors go to standard
    // error too.
    set_message_voice(message_voice::errors_only);
    const command_line line = read_command_line(argc, argv, front_end::batch);
    if (line.kind != command_kind::run) return answer_command(line, program);
    return run_steps(line);
}
