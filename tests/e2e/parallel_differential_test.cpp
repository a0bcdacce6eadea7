// One thread against eight: for a table of inputs the dialogue (statistics,
// table, rankings, export) and the batch mode (count, rankings, table,
// export) are run with --threads 1 and --threads 8, and standard output,
// standard error, the exit status and the export must be the same bytes.
// The large inputs are generated to be longer than the reader's chunk of
// 4 MiB, so that lines, faults and long texts fall on its boundaries.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK = std::size_t{4} << 20;
constexpr char BAD_LINE[] = "this line is no access log\n";

// A valid line; every 7th is a 404, addresses and paths vary.
std::string good_line(std::size_t k) {
    return std::to_string(10 + k % 50) + ".0.2." + std::to_string(k % 251) +
           " - - [10/Oct/2023:13:" + std::to_string(10 + k % 50) + ":36 +0200] \"GET /page/" +
           std::to_string(k % 997) + " HTTP/1.1\" " + (k % 7 == 0 ? "404" : "200") + " " +
           std::to_string(k) + " \"-\" \"agent/" + std::to_string(k % 13) + "\"\n";
}

// A valid line whose URL path and user agent outgrow their fields.
std::string long_line(std::size_t k, std::size_t url_bytes) {
    return "192.0.2.9 - - [10/Oct/2023:14:00:00 +0200] \"GET /" + std::string(url_bytes, 'u') +
           std::to_string(k) + " HTTP/1.1\" 200 1 \"-\" \"" + std::string(300 + k % 50, 'a') +
           "\"\n";
}

// Good lines up to `bytes`, `insert` put in where the text first reaches
// `at` (a line that starts before `at` and ends after it when `across`).
std::string big_log(std::size_t bytes, std::size_t at, const std::string& insert, bool across) {
    std::string log;
    std::size_t k = 0;
    bool inserted = insert.empty();
    while (log.size() < bytes) {
        if (!inserted && log.size() + (across ? insert.size() / 2 : 0) >= at) {
            log += insert;
            inserted = true;
        }
        log += good_line(k++);
    }
    return log;
}

// Good lines with every `every`-th one replaced by `other`.
std::string mixed_log(std::size_t lines, std::size_t every, const std::string& other) {
    std::string log;
    for (std::size_t k = 0; k < lines; ++k) log += k % every == every - 1 ? other : good_line(k);
    return log;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void write_gzip(const fs::path& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    gzclose(file);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct parallel_case {
    const char* name;
    const char* why;
    std::function<void(const fs::path& work)> setup;  // writes the input into work/
    std::vector<std::string> options;                 // load options before the path
    const char* path = "access.log";
    bool piped = false;  // the batch run reads the log from standard input ("-")
};

void write_log(const fs::path& work, const std::string& text) {
    write_file(work / "access.log", text);
}

const parallel_case CASES[] = {
    {"blank_lines",
     "blank, blank-only and NUL lines between records, counted by line",
     [](const fs::path& w) {
         write_log(w, big_log(CHUNK / 2, 0, "", false) + "\n" + good_line(1) + " \t\n\n" +
                          good_line(2) + std::string(3, '\0') + "\n\r\n" + good_line(3) + "\n\n");
     },
     {}},
    {"fatal_in_the_middle",
     "the first bad line ends the load with its line number",
     [](const fs::path& w) { write_log(w, mixed_log(30000, 15000, BAD_LINE)); },
     {}},
    {"fatal_across_chunk_end",
     "a bad line that starts before the chunk's end and ends after it",
     [](const fs::path& w) { write_log(w, big_log(CHUNK + (1 << 20), CHUNK, BAD_LINE, true)); },
     {}},
    {"fatal_after_chunk_end",
     "a bad line just after the chunk's end",
     [](const fs::path& w) { write_log(w, big_log(CHUNK + (1 << 20), CHUNK, BAD_LINE, false)); },
     {}},
    {"long_line_across_chunks",
     "a 6 MiB URL path longer than a chunk, long texts around it",
     [](const fs::path& w) {
         write_log(w, mixed_log(2000, 97, long_line(1, 2000)) + long_line(2, 6 << 20) +
                          big_log(CHUNK, 0, "", false) + long_line(3, 5000));
     },
     {}},
    {"long_texts_everywhere",
     "many long texts, their numbers given in file order",
     [](const fs::path& w) { write_log(w, mixed_log(12000, 3, long_line(7, 1500))); },
     {}},
    {"cr_only_lines",
     "lines ended by CR alone are one line, CR LF ends a line",
     [](const fs::path& w) {
         std::string log = good_line(1);
         log.back() = '\r';
         write_log(w,
                   good_line(0) + log + "\n" + good_line(2).insert(good_line(2).size() - 1, "\r"));
     },
     {}},
    {"skip_bad_lines",
     "bad lines counted and passed over in every round, the store compacted",
     [](const fs::path& w) { write_log(w, mixed_log(40000, 5, BAD_LINE)); },
     {"--skip-bad-lines"}},
    {"cut_last_line",
     "a cut last line is passed over with its warning",
     [](const fs::path& w) {
         write_log(w, big_log(CHUNK + 4096, 0, "", false) + "192.0.2.1 - - [10/Oct/2023:13:5");
     },
     {}},
    {"directory",
     "a directory's logs, an error log among them and one whose first line is bad",
     [](const fs::path& w) {
         fs::create_directory(w / "logs");
         write_file(w / "logs" / "a.log", mixed_log(20000, 4001, long_line(1, 1100)));
         write_file(w / "logs" / "error.log", "2023/10/10 13:55:36 [error] 1#1: *1 open()\n");
         write_file(w / "logs" / "b.log", std::string(BAD_LINE) + mixed_log(9000, 10, "\n"));
     },
     {"--skip-bad-lines"},
     "logs"},
    {"gzip",
     "a gzip log longer than a chunk once inflated",
     [](const fs::path& w) { write_gzip(w / "access.log.gz", big_log(CHUNK * 2, 0, "", false)); },
     {"--gz"},
     "access.log.gz"},
    {"pipe",
     "the batch mode reads standard input, a record per line, three chunks of it",
     [](const fs::path& w) { write_log(w, big_log(CHUNK * 2 + 4096, 0, "", false)); },
     {},
     "access.log",
     true},
};

// The case's name in the test's messages.
[[maybe_unused]] void PrintTo(const parallel_case& c, std::ostream* out) {
    *out << c.name;
}

struct run_output {
    child_result result;
    std::string export_text;
};

// The export with each record's parsing time stamp, the wall clock of the
// run, blanked.
std::string without_parsing_times(const std::string& csv) {
    static const std::regex stamp("\"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\"");
    return std::regex_replace(csv, stamp, "\"\"");
}

constexpr char DIALOGUE_INPUT[] = "3\n2\n1\n3\n4\n6\n7\n2\nout.csv\n5\n4\n";

run_output run(const parallel_case& c, const char* threads, bool batch) {
    scratch_dir scratch;
    EXPECT_TRUE(scratch.ok());
    c.setup(scratch.work());
    std::vector<std::string> args{"--threads", threads};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (batch) {
        for (const char* action :
             {"--count", "--top-ips", "--top-urls", "--table", "--export", "out.csv"}) {
            args.emplace_back(action);
        }
    }
    args.emplace_back(batch && c.piped ? "-" : c.path);
    child_request request = program_request(scratch, args);
    request.input = batch ? (c.piped ? read_file(scratch.work() / c.path) : "") : DIALOGUE_INPUT;
    run_output output{run_child(request), ""};
    output.export_text = without_parsing_times(read_file(scratch.work() / "out.csv"));
    return output;
}

class parallel_differential : public ::testing::TestWithParam<parallel_case> {};

TEST_P(parallel_differential, eight_threads_give_what_one_gives) {
    const parallel_case& c = GetParam();
    SCOPED_TRACE(c.why);
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch mode" : "dialogue");
        const run_output one = run(c, "1", batch);
        const run_output eight = run(c, "8", batch);
        ASSERT_TRUE(one.result.exited) << one.result.err;
        ASSERT_TRUE(eight.result.exited) << eight.result.err;
        EXPECT_EQ(one.result.exit_status, eight.result.exit_status);
        EXPECT_TRUE(one.result.out == eight.result.out) << "standard output differs";
        EXPECT_EQ(one.result.err, eight.result.err);
        EXPECT_TRUE(one.export_text == eight.export_text) << "the export differs";
    }
}

INSTANTIATE_TEST_SUITE_P(inputs, parallel_differential, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
