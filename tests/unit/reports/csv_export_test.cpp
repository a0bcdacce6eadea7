/*
 * Tests the CSV export from the typed file name to the bytes and the directory entries it leaves
 * behind. A test fills the global record store and filter set, lets run_export feed text to the
 * dialog and capture its messages, and then reads the file back. The first half covers row
 * contents and file names. The second covers how a target is replaced: an earlier file must stay
 * whole until the new one is complete, and links, devices, FIFOs and loaded logs have rules of
 * their own. Exports that are killed or run under a file size limit go through run_in_child, so
 * that the test process survives them.
 */
#include "reports/csv_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console_input.h"
#include "entry_fields.h"
#include "fault_support.h"
#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "filter_builders.h"
#include "ingest/log_loader.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "ingest/text_field.h"
#include "menus/export_dialog.h"
#include "reports/civil_time.h"
#include "test_support.h"
#include "timeline_rows.h"

namespace fs = std::filesystem;

namespace {

// Its eleven characters per field make a datetime text longer than the column's buffer.
constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();

// There is no line break after the prompt, so the success or error message follows on the same
// line and expected outputs are built as PROMPT plus message.
const std::string PROMPT = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
// The tests address the eleven columns by position: 0 is the datetime, 2 the address, 4 the path,
// 7 the user agent, 10 the message.
const std::string HEADER =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";

// `rows` does not count the header, so an export without a passing record reports 0. `name` is the
// typed name with its suffix, also when a link leads elsewhere.
std::string exported_message(int rows, const std::string& name) {
    return std::to_string(rows) +
           " Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '" + name +
           "' exportiert.\n";
}

// `time` is local time and a positive offset lies east of UTC: 13:55:36 with 120 minutes is
// exported as 11:55:36. Fields not set here keep the values of blank_entry, among them the method
// GET.
log_entry record(const std::string& ip, const std::string& url, int32_t status, log_time time,
                 int32_t offset_minutes) {
    log_entry entry = blank_entry();
    set_field(entry.ip_address, ip);
    set_field(entry.url_path, url);
    set_field(entry.user_agent, "curl/8.0");
    set_field(entry.source_file, "/var/log/nginx/access.log");
    entry.status_code = status;
    entry.body_bytes.set(2326);
    entry.time = time;
    entry.utc_offset_minutes = offset_minutes;
    return entry;
}

}  // namespace

// Each test runs in a fresh directory of its own.
class csv_export : public in_temporary_directory {
   protected:
    // Runs the export on `input`, then reads one more token, so a test can
    // see what the export left of the input line.
    std::string run_export(const std::string& input, std::string* next_token = nullptr) {
        // The capture encloses the console input, so the prompt and the messages of the export
        // both end up in the returned text.
        return capture_stdout([&] {
            with_console_input(input, [&] {
                export_filtered_entries();
                if (next_token == nullptr) return;
                char token[128];
                // Reading happens after the export on the same input, so the token shows whether
                // the export dropped the rest of its own line.
                EXPECT_TRUE(read_token(token, sizeof token));
                *next_token = token;
            });
        });
    }
};

// Covers the quoting and the UTC conversion together. Text columns are always quoted and a quote
// inside is doubled, while status and byte count stand bare.
TEST_F(csv_export, rows_byte_for_byte_in_utc_and_readable) {
    log_entry plain = record("192.0.2.10", "/index.html", 200, {10, 10, 2023, 13, 55, 36}, 120);
    // 22:15 at five hours west of UTC is 03:15 of the next day, so the conversion has to carry
    // into day, month and year.
    log_entry comma = record("198.51.100.7", "/search?q=a,b", 404, {31, 12, 2023, 22, 15, 0}, -300);
    set_field(comma.user_agent, "");
    // The opposite direction: 00:30 at one hour east falls back to 23:30 on 31 December 2023. The
    // quote in the address must be doubled in its own column and again in the message.
    log_entry quoted = record("10.0.0.1\"x", "/", 500, {1, 1, 2024, 0, 30, 0}, 60);
    set_field(quoted.method, "ATYPICAL");
    set_field(quoted.source_file, "/logs/a\"b.log");
    set_field(quoted.parsing_timestamp, "UNKNOWN");
    log_entry hidden = record("203.0.113.5", "/skip", 302, {1, 1, 2024, 0, 0, 0}, 0);
    log_entry utc = record("203.0.113.9", "/", 200, {29, 2, 2024, 23, 59, 59}, 0);
    install_entries({plain, comma, quoted, hidden, utc});
    // Excludes the record with status 302, which stands between the others, so four of five rows
    // are exported and keep their order.
    append_filter(status_filter{302, 1});

    EXPECT_EQ(run_export("timeline\n"), PROMPT + exported_message(4, "timeline.csv"));

    std::string text = file_text("timeline.csv");
    EXPECT_EQ(text,
              HEADER +
                  "\"2023-10-10T11:55:36+00:00\",\"HTTP Access Log\",\"192.0.2.10\",\"GET\","
                  "\"/index.html\",200,2326,\"curl/8.0\",\"/var/log/nginx/access.log\","
                  "\"2024-01-02 03:04:05\",\"192.0.2.10 GET /index.html 200\"\n"
                  "\"2024-01-01T03:15:00+00:00\",\"HTTP Access Log\",\"198.51.100.7\",\"GET\","
                  "\"/search?q=a,b\",404,2326,\"\",\"/var/log/nginx/access.log\","
                  "\"2024-01-02 03:04:05\",\"198.51.100.7 GET /search?q=a,b 404\"\n"
                  "\"2023-12-31T23:30:00+00:00\",\"HTTP Access Log\",\"10.0.0.1\"\"x\","
                  "\"ATYPICAL\",\"/\",500,2326,\"curl/8.0\",\"/logs/a\"\"b.log\",\"UNKNOWN\","
                  "\"10.0.0.1\"\"x ATYPICAL / 500\"\n"
                  "\"2024-02-29T23:59:59+00:00\",\"HTTP Access Log\",\"203.0.113.9\",\"GET\","
                  "\"/\",200,2326,\"curl/8.0\",\"/var/log/nginx/access.log\","
                  "\"2024-01-02 03:04:05\",\"203.0.113.9 GET / 200\"\n");

    // Reading the file back undoes the quoting, which shows that the comma did not split a column
    // and the doubled quotes became single ones. The header is not among the returned rows.
    std::vector<std::vector<std::string>> rows = read_timeline_csv(text);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][4], "/search?q=a,b");
    EXPECT_EQ(rows[1][7], "");
    EXPECT_EQ(rows[2][2], "10.0.0.1\"x");
    EXPECT_EQ(rows[2][8], "/logs/a\"b.log");
    EXPECT_EQ(rows[2][10], "10.0.0.1\"x ATYPICAL / 500");
}

// Quotes around the 16-byte steps of the copy and fields filled to their
// last byte, also all quotes, must come back unchanged from the file.
TEST_F(csv_export, quoted_texts_of_every_length_read_back_unchanged) {
    // The quote sits in turn on the last byte of a 16-byte step (index 15), on the first byte of
    // the next (index 16) and at index 32 after two full steps. The last two texts fill the user
    // agent to its final byte before the terminator.
    const std::vector<std::string> texts = {
        "\"",
        std::string(15, 'a') + "\"",
        std::string(16, 'a') + "\"" + std::string(15, 'b'),
        "\"\"\"" + std::string(29, 'c') + "\"",
        std::string(sizeof(log_entry::user_agent) - 1, 'u'),
        std::string(sizeof(log_entry::user_agent) - 1, '"'),
    };
    std::vector<log_entry> entries;
    for (const std::string& text : texts) {
        // The address field is shorter than some of the texts, so they are cut to what it can
        // hold.
        log_entry entry = record(text.substr(0, sizeof(log_entry::ip_address) - 1), text, 200,
                                 {1, 1, 2024, 0, 0, 0}, 0);
        set_field(entry.user_agent, text);
        set_field(entry.source_file, text);
        entries.push_back(entry);
    }
    // Each quote doubles in the file, and address, method and path appear a second time in the
    // message, so this record gives the longest text columns a row can have.
    log_entry widest =
        record(std::string(sizeof(log_entry::ip_address) - 1, '"'),
               std::string(sizeof(log_entry::url_path) - 1, '"'), 200, {1, 1, 2024, 0, 0, 0}, 0);
    set_field(widest.method, std::string(sizeof(log_entry::method) - 1, '"'));
    set_field(widest.user_agent, std::string(sizeof(log_entry::user_agent) - 1, '"'));
    set_field(widest.source_file, std::string(sizeof(log_entry::source_file) - 1, '"'));
    set_field(widest.parsing_timestamp, std::string(sizeof(log_entry::parsing_timestamp) - 1, '"'));
    entries.push_back(widest);
    install_entries(entries);

    run_export("quotes\n");
    std::vector<std::vector<std::string>> rows = read_timeline_csv(file_text("quotes.csv"));
    ASSERT_EQ(rows.size(), entries.size());
    // The comparison is with the stored entries and not with `texts`, so it also holds for fields
    // that took just part of a text.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const log_entry& e = entries[k];
        EXPECT_EQ(rows[k][2], e.ip_address) << k;
        EXPECT_EQ(rows[k][3], e.method) << k;
        EXPECT_EQ(rows[k][4], e.url_path) << k;
        EXPECT_EQ(rows[k][7], e.user_agent) << k;
        EXPECT_EQ(rows[k][8], e.source_file) << k;
        EXPECT_EQ(rows[k][9], e.parsing_timestamp) << k;
        EXPECT_EQ(rows[k][10],
                  std::string(e.ip_address) + " " + e.method + " " + e.url_path + " 200")
            << k;
    }
}

// Rows of one minute share the work of their UTC text; each row's datetime
// must still be what the conversion gives for that row alone.
TEST_F(csv_export, datetime_of_each_row_as_converted_alone) {
    struct timed {
        log_time local;
        int32_t offset_minutes;
    };
    // Neighbours differ in one thing at a time, so a reused text would show. Seconds 60 and -1
    // carry into another minute, the fifth row changes the offset alone, and later rows change the
    // minute or leave the normal ranges.
    const std::vector<timed> times = {
        {{31, 12, 2023, 23, 59, 0}, 120},
        {{31, 12, 2023, 23, 59, 59}, 120},
        {{31, 12, 2023, 23, 59, 60}, 120},
        {{31, 12, 2023, 23, 59, -1}, 120},
        {{31, 12, 2023, 23, 59, 7}, -330},
        {{31, 12, 2023, 23, 59, 7}, 0},
        {{1, 1, 2024, 0, 0, 30}, 0},
        {{1, 1, 2024, 0, 1, 30}, 0},
        {{1, 13, 2024, 0, 1, 30}, 0},
        {{1, 1, 10000, 0, 1, 30}, 60},
        {{1, 1, 10000, 0, 1, 31}, 60},
        {{29, 2, 2024, 0, 99, 5}, 0},
        {{MIN32, MIN32, MIN32, MIN32, MIN32, MIN32}, 0},
    };
    std::vector<log_entry> entries;
    for (const timed& t : times) {
        entries.push_back(record("192.0.2.1", "/", 200, t.local, t.offset_minutes));
    }
    install_entries(entries);

    run_export("times\n");
    // Offset 0 keeps fields as they stand, month 13 too: no valid timeline
    // time, so the file is read as plain CSV.
    std::vector<csv_row> rows;
    // An empty return value means the text was well-formed CSV; otherwise it says what was wrong.
    ASSERT_EQ(read_csv_strict(file_text("times.csv"), rows), "");
    ASSERT_EQ(rows.size(), times.size() + 1);
    // This reader returns the header as a row too; without it rows[k] belongs to times[k].
    rows.erase(rows.begin());
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The row holds the first 31 bytes of a longer text.
        char expected[32];
        // Cuts the expected text as the row does: 31 bytes and the terminator fill the 32-byte
        // array.
        copy_to_field(expected,
                      format_iso8601_time(to_utc(times[k].local, times[k].offset_minutes)).view());
        EXPECT_EQ(rows[k][0], expected) << k;
    }
    // These literals do not come from to_utc, so an error in the conversion cannot hide by
    // appearing on both sides. Two full numbers of 11 characters, two separators and 7 characters
    // of the third number make 31.
    EXPECT_EQ(rows.back()[0], "-2147483648--2147483648--214748");
    EXPECT_EQ(rows[1][0], "2023-12-31T21:59:59+00:00");
    // Second 60 of 21:59 UTC is carried to 22:00:00 and not printed as 60.
    EXPECT_EQ(rows[2][0], "2023-12-31T22:00:00+00:00");
    // 23:59:07 with an offset of -330 minutes gives 05:29:07 on the next day, although the rows
    // before it share the same local minute.
    EXPECT_EQ(rows[4][0], "2024-01-01T05:29:07+00:00");
}

TEST_F(csv_export, file_name_from_the_first_token) {
    // Five bytes more than the name may have; with the suffix the file name comes to 94 bytes.
    const std::string long_token(95, 'n');
    struct row {
        const char* why;
        std::string input;
        std::string file;
        std::string rest;  // the next token left in the input
    };
    // In each row "next" must still be readable afterwards: the export takes one token and drops
    // the rest of that line, but nothing of the following line.
    const row rows[] = {
        {"plain name", "report\nnext\n", "report.csv", "next"},
        {"suffix appended even to .csv", "x.csv\nnext\n", "x.csv.csv", "next"},
        {"two words: the first, the second dropped", "my file\nnext\n", "my.csv", "next"},
        {"empty lines and blanks before the name skipped", "\n\n  \tspaced\nnext\n", "spaced.csv",
         "next"},
        {"95 bytes: the first 90, the rest of the line dropped", long_token + "\nnext\n",
         long_token.substr(0, 90) + ".csv", "next"},
    };
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::string rest;
        EXPECT_EQ(run_export(r.input, &rest), PROMPT + exported_message(1, r.file));
        EXPECT_EQ(rest, r.rest);
        ASSERT_TRUE(fs::exists(r.file));
        EXPECT_EQ(read_timeline_csv(file_text(r.file)).size(), 1u);
    }
}

TEST_F(csv_export, existing_file_replaced_and_empty_result_is_the_header) {
    // The old content is far longer than the header, so writing over it without cutting the file
    // would leave a visible rest.
    std::ofstream("old.csv") << std::string(5000, 'x') << "\n";
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    // Excludes the sole record. The export still succeeds and writes the header.
    append_filter(status_filter{200, 1});

    EXPECT_EQ(run_export("old\n"), PROMPT + exported_message(0, "old.csv"));
    std::string text = file_text("old.csv");
    EXPECT_EQ(text, HEADER);
    EXPECT_TRUE(read_timeline_csv(text).empty());
}

TEST_F(csv_export, missing_directory_cannot_be_created) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});

    EXPECT_EQ(run_export("nodir/x\n"),
              PROMPT + "ERROR: Kann Datei 'nodir/x.csv' nicht erstellen!\n");
    // The export does not create the directory, and the failed attempt leaves nothing in the
    // working directory either.
    EXPECT_TRUE(fs::is_empty(dir_));
}

// ---- The file replaced only when whole --------------------------------------

namespace {

// Built from HEADER, which has to stand earlier in this file because such strings are initialised
// in order of definition. The row "old" never occurs in a new export, so comparing with it tells
// the two apart.
const std::string OLD_EXPORT = HEADER + "\"old\"\n";

// Records whose rows take about 2.4 KiB each, `count` of them.
std::vector<log_entry> wide_records(int count) {
    // The path of 1022 bytes is written twice, in its own column and in the message; with the user
    // agent's 254 bytes that is 2298 before the other columns.
    log_entry entry =
        record("192.0.2.10", "/" + std::string(1021, 'w'), 200, {10, 10, 2023, 13, 55, 36}, 0);
    set_field(entry.user_agent, std::string(254, 'a'));
    return std::vector<log_entry>(static_cast<std::size_t>(count), entry);
}

// The names in the working directory, sorted.
std::vector<std::string> directory_names() {
    // Names with a leading dot are listed too, so a forgotten temporary file makes a comparison
    // fail. The iterator has no fixed order, hence the sorting.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// How a child process ran `body`: its end and what it wrote to stdout.
struct child_end {
    // The initial values also stand for a pipe that could not be made, and they match no expected
    // ending. `status` stays -1 after a death by signal, and `signal` stays 0 after a normal exit.
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string output;
};

// Runs `body` in a child process (stdout to a pipe, ended after 60 s at
// most); `watch` runs in the parent meanwhile and may end the child.
child_end run_in_child(const std::function<void()>& body,
                       const std::function<void(pid_t)>& watch = {}) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        // Set in the child because a fork does not pass on a pending alarm. Its default action
        // ends the process, so a blocked export shows up as a signal instead of a hanging test.
        alarm(60);
        body();
        // _exit skips the exit handlers and static destructors inherited from the test process,
        // and with them the flushing of stdout, so that has to happen here.
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent holds a write end, the read loop below would never reach the end of the
    // pipe.
    close(pipe_ends[1]);
    // Nothing is read from the pipe until `watch` returns, so a child that prints more than the
    // pipe holds would wait meanwhile.
    if (watch) watch(pid);
    child_end end;
    char block[4096];
    for (ssize_t got; (got = read(pipe_ends[0], block, sizeof block)) > 0;) {
        end.output.append(block, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    // Comes after the pipe is drained; waiting first could block both sides once the pipe is full.
    waitpid(pid, &status, 0);
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// The size of the file without a name that process `pid` writes into the
// working directory (Linux lists it as "<directory>/#<inode> (deleted)").
long long unnamed_file_size(pid_t pid) {
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // If the process is already gone, the error overload yields an empty range and the result is
    // -1.
    for (const fs::directory_entry& fd : fs::directory_iterator(descriptors, error)) {
        // A descriptor may be closed between listing and reading; the target is then empty and the
        // next line skips it.
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind(fs::current_path().string() + "/#", 0) != 0) continue;
        struct stat status;
        // stat follows the /proc link to the open file itself, which works although no directory
        // lists that file.
        if (stat(fd.path().c_str(), &status) == 0) return status.st_size;
    }
    return -1;
}

}  // namespace

TEST_F(csv_export, a_full_disk_keeps_the_earlier_file_whole) {
    struct row {
        const char* why;
        rlim_t limit;
        int records;
    };
    // A hundred rows take about 240 KiB against a limit of 64 KiB, and 1500 rows about 3.5 MiB
    // against 1.5 MiB, so in the second case a good part is already written when the failure
    // comes. Ten bytes end within the header.
    const row rows[] = {
        {"the only block does not fit", 64 * 1024, 100},
        {"a later block does not fit", 3 * 1024 * 1024 / 2, 1500},
        {"not even the header fits", 10, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::ofstream("old.csv") << OLD_EXPORT;
        install_entries(wide_records(r.records));
        // The limit and the ignored signal apply to a whole process, and a lowered hard limit
        // cannot be raised again without privilege, so they are set in the child. The pipe to the
        // parent is no regular file and stays outside the limit.
        const child_end end = run_in_child([&] {
            // A write past the limit fails with EFBIG, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                r.limit, r.limit
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            with_console_input("old\n", export_filtered_entries);
        });
        // A failed write is reported and the dialog returns normally; it must not end the program.
        EXPECT_TRUE(end.exited && end.status == 0);
        EXPECT_EQ(end.output, PROMPT + "ERROR: Fehler beim Schreiben der Datei 'old.csv'!\n");
        EXPECT_EQ(file_text("old.csv"), OLD_EXPORT);
        EXPECT_EQ(directory_names(), std::vector<std::string>{"old.csv"});
    }
}

TEST_F(csv_export, a_killed_export_leaves_nothing_and_the_earlier_file_whole) {
    // SIGKILL leaves a process no chance to clean up, so the file system alone must see to it that
    // nothing remains. SIGINT could be handled.
    for (const int signal_number : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        std::ofstream("old.csv") << OLD_EXPORT;
        // Some 47 MiB of rows, enough for the export to be still running when the parent has seen
        // the first megabyte.
        install_entries(wide_records(20000));
        long long size_at_kill = -1;
        const child_end end =
            run_in_child([] { with_console_input("old\n", export_filtered_entries); },
                         [&](pid_t pid) {
                             // Killed once the first megabyte of rows is in the new file.
                             for (int k = 0; k < 100000 && size_at_kill < (1 << 20); ++k) {
                                 // Returns -1 until the child has opened its file, so the loop
                                 // goes on through the start of the export as well.
                                 size_at_kill = unnamed_file_size(pid);
                                 usleep(50);
                             }
                             kill(pid, signal_number);
                         });
        // Without this check a signal sent too early or too late would pass without having tested
        // a half-written file.
        EXPECT_GE(size_at_kill, 1 << 20) << "the export ended before it was killed";
        EXPECT_EQ(end.signal, signal_number);
        EXPECT_EQ(file_text("old.csv"), OLD_EXPORT);
        EXPECT_EQ(directory_names(), std::vector<std::string>{"old.csv"});
    }
}

TEST_F(csv_export, links_are_followed_to_their_final_target_and_stay_links) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    // The second directory shows that the new file ends up beside the link's target and not beside
    // the link.
    fs::create_directory("data");
    struct row {
        const char* why;
        std::function<void()> place;
        const char* final_target;
    };
    const row rows[] = {
        {"nothing", [] {}, "x.csv"},
        {"an earlier export", [] { std::ofstream("x.csv") << OLD_EXPORT; }, "x.csv"},
        {"a link to an earlier export in another directory",
         [] {
             std::ofstream("data/aim.csv") << OLD_EXPORT;
             fs::create_symlink("data/aim.csv", "x.csv");
         },
         "data/aim.csv"},
        {"a relative link to an absolute link",
         [] {
             std::ofstream("data/aim.csv") << OLD_EXPORT;
             // A link's relative target is resolved from the directory of the link, so
             // "data/aim.csv" inside data would mean data/data/aim.csv; the absolute path avoids
             // that.
             fs::create_symlink(fs::absolute("data/aim.csv"), "data/middle.csv");
             fs::create_symlink("data/middle.csv", "x.csv");
         },
         "data/aim.csv"},
        {"a link to a file not yet there", [] { fs::create_symlink("data/aim.csv", "x.csv"); },
         "data/aim.csv"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Removes what the previous row placed. fs::remove takes away a link itself, not its
        // target, and a missing name is no error.
        for (const char* name : {"x.csv", "data/aim.csv", "data/middle.csv"}) fs::remove(name);
        r.place();
        // Noted before the export, because a replaced link would look like a regular file
        // afterwards.
        const bool through_link = fs::is_symlink("x.csv");
        EXPECT_EQ(run_export("x\n"), PROMPT + exported_message(1, "x.csv"));
        EXPECT_EQ(fs::is_symlink("x.csv"), through_link);
        // symlink_status does not follow links, so the final target must itself be a regular file.
        EXPECT_EQ(fs::symlink_status(r.final_target).type(), fs::file_type::regular);
        EXPECT_EQ(read_timeline_csv(file_text(r.final_target)).size(), 1u);
        // No hidden name is left in either directory.
        for (const char* directory : {".", "data"}) {
            for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
            }
        }
    }
    EXPECT_EQ(run_export("data/missing/x\n"),
              PROMPT + "ERROR: Kann Datei 'data/missing/x.csv' nicht erstellen!\n");
    fs::remove("x.csv");
    // A link to itself has no final target. The export must give up with an error and leave the
    // link as it is.
    fs::create_symlink("x.csv", "x.csv");
    EXPECT_EQ(run_export("x\n"), PROMPT + "ERROR: Kann Datei 'x.csv' nicht erstellen!\n");
    EXPECT_TRUE(fs::is_symlink("x.csv"));
}

TEST_F(csv_export, devices_fifos_and_sockets_are_written_into_never_replaced) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    struct row {
        const char* why;
        std::function<void()> place;
        std::string output;
        fs::file_type stays;
    };
    // Writing to /dev/full fails with "no space left", which gives the write error, while the FIFO
    // already fails at opening. The last member is the type the name must still have afterwards.
    const row rows[] = {
        {"a link to /dev/null", [] { fs::create_symlink("/dev/null", "x.csv"); },
         PROMPT + exported_message(1, "x.csv"), fs::file_type::symlink},
        {"a link to /dev/full: the write fails", [] { fs::create_symlink("/dev/full", "x.csv"); },
         PROMPT + "ERROR: Fehler beim Schreiben der Datei 'x.csv'!\n", fs::file_type::symlink},
        {"a FIFO no one reads: refused at once, no wait",
         [] { ASSERT_EQ(mkfifo("x.csv", 0644), 0); },
         PROMPT + "ERROR: Kann Datei 'x.csv' nicht erstellen!\n", fs::file_type::fifo},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        fs::remove("x.csv");
        r.place();
        // In a child, so that a blocking open would end in the alarm.
        const child_end end =
            run_in_child([] { with_console_input("x\n", export_filtered_entries); });
        // A normal exit proves that the alarm did not fire, so opening the FIFO did not wait for a
        // reader.
        EXPECT_TRUE(end.exited && end.status == 0);
        EXPECT_EQ(end.output, r.output);
        EXPECT_EQ(fs::symlink_status("x.csv").type(), r.stays);
        EXPECT_EQ(directory_names(), std::vector<std::string>{"x.csv"});
    }
}

TEST_F(csv_export, a_fifo_with_a_reader_gets_every_byte) {
    // About 240 KiB, more than a pipe holds by default on Linux, so the export has to go on
    // writing while the reader empties the FIFO.
    install_entries(wide_records(100));
    ASSERT_EQ(mkfifo("x.csv", 0644), 0);
    std::string received;
    // Opening a FIFO for reading waits for a writer, so this needs a thread of its own.
    std::thread reader([&] { received = file_text("x.csv"); });
    // The reader may not have opened yet: the export then finds no reader.
    std::string output;
    for (int tries = 0; tries < 1000; ++tries) {
        output = run_export("x\n");
        // The one error worth another try is the missing reader; success or a different error ends
        // the loop and is judged below.
        if (output != PROMPT + "ERROR: Kann Datei 'x.csv' nicht erstellen!\n") break;
        usleep(1000);
    }
    // The reader finishes when the export closes the FIFO. `received` belongs to the thread until
    // then and may be read from here on.
    reader.join();
    EXPECT_EQ(output, PROMPT + exported_message(100, "x.csv"));
    EXPECT_EQ(read_timeline_csv(received).size(), 100u);
    EXPECT_EQ(fs::symlink_status("x.csv").type(), fs::file_type::fifo);
}

TEST_F(csv_export, permission_bits_as_creating_the_file_under_the_umask) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    struct row {
        const char* why;
        mode_t umask_bits;
        bool earlier_file;  // of mode 0600
        fs::perms expected;
    };
    using p = fs::perms;
    // A new file gets 0666 without the bits of the umask: 022 gives 0644, 077 gives 0600, 002
    // gives 0664. In the last row 0644 would mean that the earlier file's 0600 was lost.
    const row rows[] = {
        {"umask 022", 022, false, p::owner_read | p::owner_write | p::group_read | p::others_read},
        {"umask 077", 077, false, p::owner_read | p::owner_write},
        {"umask 002", 002, false,
         p::owner_read | p::owner_write | p::group_read | p::group_write | p::others_read},
        {"umask 000", 000, false,
         p::owner_read | p::owner_write | p::group_read | p::group_write | p::others_read |
             p::others_write},
        {"an earlier file of mode 0600 under umask 022 keeps its bits", 022, true,
         p::owner_read | p::owner_write},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        fs::remove("x.csv");
        if (r.earlier_file) {
            std::ofstream("x.csv") << OLD_EXPORT;
            fs::permissions("x.csv", p::owner_read | p::owner_write);
        }
        // The umask belongs to the whole process, so it is put back right after the export, before
        // any check or later file.
        const mode_t previous = umask(r.umask_bits);
        const std::string output = run_export("x\n");
        umask(previous);
        EXPECT_EQ(output, PROMPT + exported_message(1, "x.csv"));
        EXPECT_EQ(fs::status("x.csv").permissions(), r.expected);
    }
}

TEST_F(csv_export, a_loaded_log_is_never_the_target) {
    const std::string line =
        "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 1 \"-\" \"curl\"\n";
    std::ofstream("evidence.csv") << line;
    fs::create_directory("logs");
    std::ofstream("logs/access.log") << line;
    fs::create_symlink("evidence.csv", "soft.csv");
    // A hard link has a name of its own and nothing that points to the log, so comparing paths
    // cannot find it; the file's identity has to be compared.
    fs::create_hard_link("logs/access.log", "hard.csv");
    // The store must be allocated before a file is loaded. The capture keeps the loader's messages
    // out of the test output.
    capture_stdout([] {
        allocate_initial_memory();
        load_log_file("evidence.csv");
    });
    // The logs are loaded in two steps, and the rows below name both, so the export has to
    // remember more than the file loaded last.
    const int32_t first_count = total_entries;
    // The records of the second file come beside those of the first.
    capture_stdout([] { load_regular_file("logs/access.log"); });
    ASSERT_EQ(total_entries, first_count + 1);
    struct row {
        const char* why;
        const char* input;
        const char* name;
    };
    // The message repeats the name as typed with its suffix, "logs/../evidence.csv" included, and
    // not the resolved path.
    const row rows[] = {
        {"the loaded file by its own name", "evidence\n", "evidence.csv"},
        {"a symbolic link to it", "soft\n", "soft.csv"},
        {"a hard link to a file loaded later", "hard\n", "hard.csv"},
        {"the same file through another path", "logs/../evidence\n", "logs/../evidence.csv"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(run_export(r.input),
                  PROMPT + "ERROR: Die Datei '" + r.name +
                      "' ist eine geladene Log-Datei und wird nicht überschrieben!\n");
        EXPECT_EQ(file_text("evidence.csv"), line);
        EXPECT_EQ(file_text("logs/access.log"), line);
        // The refusal must not have replaced the link by a file either.
        EXPECT_EQ(fs::symlink_status("soft.csv").type(), fs::file_type::symlink);
    }
    EXPECT_EQ(directory_names(),
              (std::vector<std::string>{"evidence.csv", "hard.csv", "logs", "soft.csv"}));
    // The refusal concerns the target alone: under a free name the records of both logs are
    // exported.
    EXPECT_EQ(run_export("other\n"), PROMPT + exported_message(2, "other.csv"));
    capture_stdout(cleanup_memory);
}

TEST_F(csv_export, a_directory_at_the_name_cannot_be_created) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    fs::create_directory("dir.csv");
    EXPECT_EQ(run_export("dir\n"), PROMPT + "ERROR: Kann Datei 'dir.csv' nicht erstellen!\n");
    // The directory must still be there and have nothing in it, so no temporary file was left
    // inside.
    EXPECT_TRUE(fs::is_empty("dir.csv"));
}

TEST_F(csv_export, without_unnamed_files_a_hidden_name_serves_and_goes) {
    // Lives to the end of the test and so covers the successful export as well as the failing one
    // in the child.
    no_unnamed_files refused;
    std::ofstream("x.csv") << OLD_EXPORT;
    install_entries(wide_records(3));
    EXPECT_EQ(run_export("x\n"), PROMPT + exported_message(3, "x.csv"));
    EXPECT_EQ(read_timeline_csv(file_text("x.csv")).size(), 3u);
    EXPECT_EQ(directory_names(), std::vector<std::string>{"x.csv"});

    std::ofstream("x.csv") << OLD_EXPORT;
    const child_end end = run_in_child([] {
        signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes hold the header but not the first row of about 2.4 KiB, so the write fails
        // after the hidden file has been made.
        struct rlimit limit {
            1024, 1024
        };
        setrlimit(RLIMIT_FSIZE, &limit);
        with_console_input("x\n", export_filtered_entries);
    });
    EXPECT_EQ(end.output, PROMPT + "ERROR: Fehler beim Schreiben der Datei 'x.csv'!\n");
    EXPECT_EQ(file_text("x.csv"), OLD_EXPORT);
    EXPECT_EQ(directory_names(), std::vector<std::string>{"x.csv"});
}

TEST_F(csv_export, without_unnamed_files_no_ending_leaves_the_hidden_name) {
    std::ofstream("x.csv") << OLD_EXPORT;
    install_entries(wide_records(3));
    struct row {
        const char* why;
        void (*end_early)();
        int signal;  // 0: exits with status 1
    };
    // The first three die by the signal they raise; the last one leaves through exit with status
    // 1, which signal 0 stands for.
    const row rows[] = {
        {"SIGTERM", [] { raise(SIGTERM); }, SIGTERM},
        {"SIGINT", [] { raise(SIGINT); }, SIGINT},
        {"SIGHUP", [] { raise(SIGHUP); }, SIGHUP},
        {"a fatal line ends the load through exit", [] { cleanup_and_exit(); }, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const child_end end = run_in_child([&] {
            no_unnamed_files refused;
            timeline_export file;
            // If opening fails, the child exits normally without output, and the check for "2
            // names" reports it.
            if (!file.open("x.csv")) return;
            file.add_passing_entries();
            // The hidden name stands while the export is under way.
            std::printf("%zu names\n", directory_names().size());
            // A death by signal discards buffered output, so the count has to leave the process
            // before the next line.
            std::fflush(stdout);
            // Neither a signal nor exit runs the destructor of the local `file`, so the hidden
            // name has to be removed by other means.
            r.end_early();
        });
        // Compares the first eight characters alone, as the early ending may print text of its
        // own.
        EXPECT_EQ(end.output.substr(0, 8), "2 names\n");
        // The process must still die by the signal itself: removing the name may not turn it into
        // a normal exit.
        EXPECT_EQ(end.signal, r.signal);
        if (r.signal == 0) {
            EXPECT_TRUE(end.exited && end.status == 1);
        }
        EXPECT_EQ(file_text("x.csv"), OLD_EXPORT);
        EXPECT_EQ(directory_names(), std::vector<std::string>{"x.csv"});
    }
}

TEST_F(csv_export, a_replaced_file_keeps_its_owner_and_group_where_allowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    std::ofstream("x.csv") << OLD_EXPORT;
    // Owner and group get different numbers, so mixing up the two would be noticed.
    ASSERT_EQ(chown("x.csv", 4321, 4322), 0);
    ASSERT_EQ(chmod("x.csv", 0640), 0);
    EXPECT_EQ(run_export("x\n"), PROMPT + exported_message(1, "x.csv"));
    struct stat status;
    ASSERT_EQ(stat("x.csv", &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_timeline_csv(file_text("x.csv")).size(), 1u);
}

TEST_F(csv_export, rows_whose_time_is_no_real_instant_are_counted_after_the_success) {
    // Goes through the parser, because the test concerns times as they come out of a log line, not
    // fields set by hand.
    auto parsed = [](const char* time, int32_t status) {
        return parsed_entry(std::string("192.0.2.1 - - [") + time + "] \"GET / HTTP/1.1\" " +
                            std::to_string(status) + " 5 \"-\" \"curl\"\n");
    };
    install_entries({
        parsed("10/Oct/2023:13:55:36 +0000", 200),
        parsed("31/Feb/2024:10:00:00 +0000", 200),  // no such day
        parsed("10/Oct/2023:24:00:00 +0000", 404),  // no such hour
        parsed("10/oct/2023:13:55:36 +0000", 200),  // a month in lower case
    });
    struct row {
        const char* why;
        std::function<void()> filter;
        std::string after_success;
    };
    // Three of the four times are invalid. Excluding 404 hides the one with hour 24 and leaves
    // two; the last filter admits an address no record has, so nothing is exported and no warning
    // follows.
    const row rows[] = {
        {"three of four", [] {},
         "WARNUNG: 3 exportierte Einträge haben keine gültige Zeitangabe.\n"},
        {"only exported rows count",
         [] {
             append_filter(status_filter{404, 1});
         },
         "WARNUNG: 2 exportierte Einträge haben keine gültige Zeitangabe.\n"},
        {"none among the exported rows: no warning", [] { append_filter(ip_rule("192.0.2.9", 0)); },
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        r.filter();
        // The expected row count comes from the same filters: 4, then 3, then 0.
        const int32_t passing = count_filtered_entries();
        EXPECT_EQ(run_export("times\n"),
                  PROMPT + exported_message(passing, "times.csv") + r.after_success);
    }
}

TEST_F(csv_export, end_of_input_passes_through_without_a_file) {
    install_entries({record("192.0.2.10", "/", 200, {10, 10, 2023, 13, 55, 36}, 120)});
    bool ended = false;
    std::string output = capture_stdout([&] {
        // The exception is caught inside the capture; if it passed through capture_stdout, the
        // text printed so far would not be returned.
        try {
            // Blanks and a line break hold no token, so the dialog reads on until the input ends.
            with_console_input("  \n", [] { export_filtered_entries(); });
        } catch (const end_of_input&) {
            ended = true;
        }
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(output, PROMPT);
    // The name is read before a file is created, so giving up at the prompt leaves no trace.
    EXPECT_TRUE(fs::is_empty(dir_));
}
