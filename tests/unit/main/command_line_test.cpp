/*
 * Builds argv arrays from lists of words, hands them to the command line reader and compares what
 * comes back: the kind of command, the path, the number of steps and the load settings. The table
 * test first asks front_end_of who takes the line and passes that answer on to read_command_line,
 * while the other tests name the front end themselves. Filter options do not come back in the
 * result but land in the global filter set, so a test that reads several such lines has to empty
 * that set in between.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "test_support.h"

namespace {

// An argv of "veldrask" and `arguments`, alive as long as the object.
class argument_vector {
   public:
    // The program name goes in before any pointer is taken, because inserting into the vector may
    // move the strings and leave earlier pointers dangling. The closing null pointer gives
    // argv[argc] the value that main guarantees.
    explicit argument_vector(const std::vector<std::string>& arguments) : texts_(arguments) {
        texts_.insert(texts_.begin(), "veldrask");
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    // Counts the program name but not the closing null pointer: {"access.log"} gives 2, although
    // pointers_ holds three elements.
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

   private:
    std::vector<std::string> texts_;
    // These point into the strings of texts_, so texts_ must not change once the constructor has
    // filled this list.
    std::vector<char*> pointers_;
};

class command_line_reading : public veldrask_test {};

}  // namespace

// Which front end takes a command line, and what its reading asks for. In
// the dialogue's voice a usage error is written on standard output, where
// the test sees it.
TEST_F(command_line_reading, front_end_and_what_the_line_asks_for) {
    struct row {
        const char* why;
        std::vector<std::string> arguments;
        front_end end;
        command_kind kind;
        const char* path;  // null: none
        // Counts actions, not options: "--status 404 --count --export x.csv -" has 2 steps, the
        // count and the export, while --status adds a filter.
        std::size_t steps;
        const char* written;  // the error line, "" for none
    };
    // The path expected beside an error shows how far the reading got. "--zip access.log" stops at
    // the unknown option, so no path is known yet, whereas "--or access.log" is read to its end
    // before the lack of an action is noticed, and its path is set.
    const row rows[] = {
        {"one path is the dialogue's run",
         {"access.log"},
         front_end::dialogue,
         command_kind::run,
         "access.log",
         0,
         ""},
        {"no argument: the usage", {}, front_end::dialogue, command_kind::usage, nullptr, 0, ""},
        {"two paths without an option: the usage",
         {"a", "b"},
         front_end::dialogue,
         command_kind::usage,
         "a",
         0,
         ""},
        {"\"-\" alone is a path", {"-"}, front_end::dialogue, command_kind::run, "-", 0, ""},
        {"\"./--help\" is a path",
         {"./--help"},
         front_end::dialogue,
         command_kind::run,
         "./--help",
         0,
         ""},
        {"--help alone in the dialogue",
         {"--help"},
         front_end::dialogue,
         command_kind::help,
         nullptr,
         0,
         ""},
        {"-V alone in the dialogue",
         {"-V"},
         front_end::dialogue,
         command_kind::version,
         nullptr,
         0,
         ""},
        {"--help beside a path is the batch mode's",
         {"x", "--help"},
         front_end::batch,
         command_kind::help,
         "x",
         0,
         ""},
        {"two paths before --help: the batch mode's error",
         {"a", "b", "--help"},
         front_end::batch,
         command_kind::usage_error,
         "a",
         0,
         "ERROR: Mehr als eine Eingabe angegeben: 'a' und 'b'.\n"},
        {"a batch run",
         {"--status", "404", "--count", "--export", "x.csv", "-"},
         front_end::batch,
         command_kind::run,
         "-",
         2,
         ""},
        {"--help taken as the value of --status",
         {"--status", "--help"},
         front_end::batch,
         command_kind::usage_error,
         nullptr,
         0,
         "ERROR: Ungültiger Wert '--help' für Option '--status' (erwartet: eine Zahl von 0 bis "
         "2147483647).\n"},
        {"no action",
         {"--or", "access.log"},
         front_end::batch,
         command_kind::usage_error,
         "access.log",
         0,
         "ERROR: Keine Aktion angegeben (--count, --stats, --top-ips, --top-user-agents, "
         "--top-urls, --timeline, --table, --export DATEI oder --export-jsonl DATEI).\n"},
        {"an unknown option",
         {"--zip", "access.log"},
         front_end::batch,
         command_kind::usage_error,
         nullptr,
         0,
         "ERROR: Unbekannte Option '--zip'.\n"},
        {"load options before the path start the dialogue",
         {"--gz", "--skip-bad-lines", "--gz", "access.log"},
         front_end::dialogue,
         command_kind::run,
         "access.log",
         0,
         ""},
        {"a load option alone is the path it names",
         {"--gz"},
         front_end::dialogue,
         command_kind::run,
         "--gz",
         0,
         ""},
        {"the dialogue takes no load option after its path",
         {"access.log", "--gz"},
         front_end::dialogue,
         command_kind::usage,
         "access.log",
         0,
         ""},
        {"a thread count of 0 is refused",
         {"--threads", "0", "--count", "-"},
         front_end::batch,
         command_kind::usage_error,
         nullptr,
         0,
         "ERROR: Ungültiger Wert '0' für Option '--threads' (erwartet: eine Zahl von 1 bis "
         "256).\n"},
        {"the batch mode takes load options anywhere",
         {"--count", "-", "--skip-bad-lines"},
         front_end::batch,
         command_kind::run,
         "-",
         1,
         ""},
        {"a year of five digits",
         {"--time", "10000-01-01T00:00:00", "2025-01-01T00:00:00"},
         front_end::batch,
         command_kind::usage_error,
         nullptr,
         0,
         "ERROR: Ungültiger Wert '10000-01-01T00:00:00' für Option '--time' (erwartet: "
         "YYYY-MM-DDTHH:MM:SS).\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // The filter set is global and outlives a row, so a filter stored by one command line
        // would otherwise still be there for the next.
        reset_filters();
        // Stays in scope until the last check of the row, since line.path is a plain pointer that
        // may lead into these strings.
        argument_vector arguments(r.arguments);
        // The front end has to be settled before the reading, which takes it as a parameter:
        // "--gz" after the path is fine in a batch run but gives the usage in the dialogue.
        const front_end end = front_end_of(arguments.argc(), arguments.argv());
        EXPECT_EQ(end, r.end);
        // Declared outside the lambda, because capture_stdout hands back the written text and the
        // result of the reading has to leave by another way.
        command_line line;
        // The whole output is compared, so an empty expectation also proves that the reading
        // itself prints nothing, for instance for the help and usage rows.
        EXPECT_EQ(capture_stdout(
                      [&] { line = read_command_line(arguments.argc(), arguments.argv(), end); }),
                  r.written);
        EXPECT_EQ(line.kind, r.kind);
        // Null becomes "" on both sides, as a std::string must not be built from a null pointer.
        EXPECT_EQ(line.path == nullptr ? "" : std::string(line.path),
                  r.path == nullptr ? "" : r.path);
        EXPECT_EQ(line.steps.size(), r.steps);
    }
}

// The batch shape takes every four-digit year and the edges of each part.
TEST_F(command_line_reading, time_option_fills_every_part) {
    // --time takes two values, the start and the end; --count is there because a batch line
    // without an action is a usage error.
    argument_vector arguments(
        {"--time", "0000-01-01T00:00:00", "9999-12-31T23:59:59", "--count", "access.log"});
    const command_line line =
        read_command_line(arguments.argc(), arguments.argv(), front_end::batch);
    // Both checks stop the test on failure, since the filter at index 0 means something only after
    // a successful reading that stored exactly one.
    ASSERT_EQ(line.kind, command_kind::run);
    ASSERT_EQ(filters.time_count, 1);
    const time_filter& filter = filters.time_filters[0];
    // Comparing the six parts as one vector makes a failure print them together, so swapped parts
    // are easy to spot.
    EXPECT_EQ((std::vector<int32_t>{filter.start.year, filter.start.month, filter.start.day,
                                    filter.start.hour, filter.start.minute, filter.start.second}),
              (std::vector<int32_t>{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ((std::vector<int32_t>{filter.end.year, filter.end.month, filter.end.day,
                                    filter.end.hour, filter.end.minute, filter.end.second}),
              (std::vector<int32_t>{9999, 12, 31, 23, 59, 59}));
}

// Each load option turns on its own setting, in either front end.
TEST_F(command_line_reading, load_options_turn_on_their_settings) {
    struct row {
        const char* why;
        std::vector<std::string> arguments;
        front_end end;
        bool gzip;
        bool skip_bad_lines;
    };
    const row rows[] = {
        {"none", {"access.log"}, front_end::dialogue, false, false},
        {"--gz", {"--gz", "access.log"}, front_end::dialogue, true, false},
        {"--skip-bad-lines", {"--skip-bad-lines", "logs/"}, front_end::dialogue, false, true},
        {"both, in the batch mode",
         {"--gz", "--count", "--skip-bad-lines", "-"},
         front_end::batch,
         true,
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Nothing is reset between these rows: they set no filter, and the load settings are read
        // from the command_line returned for that row.
        argument_vector arguments(r.arguments);
        const command_line line = read_command_line(arguments.argc(), arguments.argv(), r.end);
        // A line that was not accepted as a run would make the settings below meaningless, so the
        // test stops here.
        ASSERT_EQ(line.kind, command_kind::run);
        EXPECT_EQ(line.load.gzip, r.gzip);
        EXPECT_EQ(line.load.skip_bad_lines, r.skip_bad_lines);
    }
    // 7 lies inside the range of 1 to 256 that the error text for "--threads 0" names, and the
    // option's value must not be mistaken for the path "-".
    argument_vector threads({"--count", "--threads", "7", "-"});
    EXPECT_EQ(read_command_line(threads.argc(), threads.argv(), front_end::batch).load.threads, 7u);
}
