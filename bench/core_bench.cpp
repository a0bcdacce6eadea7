// In-process figures over a loaded store: deciding three filter sets over the
// whole store against a loop that reads one int per record; the steps of the
// dialogue (a menu redisplay, adding, deleting, switching the mode,
// resetting) against that loop or a scan of the bytes a new filter reads;
// the statistics, the rankings and the export against a walk that reads
// the same fields of the same passing records, and the export against
// writing the same rows with one fwrite each. The store is filled once by
// the real loader.
//
//   core_bench [BENCHMARK_FLAGS] LOG_FILE OUTPUT_DIR
//
// The reports write to standard output, so the figures go to the file named
// by --benchmark_out; standard output is /dev/null while they run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "filter/match_sets.h"
#include "filter/passing_entries.h"
#include "filter/passing_set.h"
#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "ingest/record_parts.h"
#include "ingest/record_texts.h"
#include "menus/export_dialog.h"
#include "menus/status_panel.h"
#include "reports/address_numbers.h"
#include "reports/rankings.h"
#include "reports/statistics.h"
#include "reports/timeline.h"

namespace {

constexpr int32_t STORE_SIZES[] = {1000000, 5000000, 10000000};
constexpr char EXPORT_NAME[] = "bench_export";
constexpr char FLOOR_NAME[] = "bench_export_floor.csv";
constexpr std::size_t FLOOR_BUFFER = std::size_t{1} << 20;  // as large as the export's blocks

std::string output_dir;

// Standard output to /dev/null, or back to where it was.
class quiet_stdout {
   public:
    quiet_stdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;

   private:
    int saved_;
};

// Runs the body with the store cut to its first `records` records.
class store_prefix {
   public:
    explicit store_prefix(int32_t records) : full_(total_entries) {
        total_entries = records < full_ ? records : full_;
    }
    ~store_prefix() { total_entries = full_; }
    store_prefix(const store_prefix&) = delete;
    store_prefix& operator=(const store_prefix&) = delete;

   private:
    int32_t full_;
};

// ---- filter sets --------------------------------------------------------------

void no_filters() {
    reset_filters();
}

// A filter on the client address of the first record with status 404.
ip_filter address_of_first_404(int32_t is_exclude) {
    ip_filter address{};
    for (int32_t i = 0; i < total_entries; ++i) {
        if (all_entries[i].status_code == 404) {
            std::memcpy(address.ip_address, all_entries[i].ip_address, sizeof address.ip_address);
            break;
        }
    }
    address.is_exclude = is_exclude;
    return address;
}

// Status 404 included, and the client address of the first 404 excluded.
void status_and_address_filters() {
    reset_filters();
    append_filter(status_filter{404, 0});
    append_filter(address_of_first_404(1));
}

// Five substring filters on the user agent and the URL path.
void substring_filters() {
    reset_filters();
    auto agent = [](const char* pattern, int32_t exclude) {
        user_agent_filter f{};
        std::snprintf(f.pattern, sizeof f.pattern, "%s", pattern);
        f.is_exclude = exclude;
        append_filter(f);
    };
    auto url = [](const char* pattern, int32_t exclude) {
        url_filter f{};
        std::snprintf(f.pattern, sizeof f.pattern, "%s", pattern);
        f.is_exclude = exclude;
        append_filter(f);
    };
    agent("bot", 1);
    agent("curl", 1);
    agent("mozilla", 0);
    url("wp-", 1);
    url("../", 1);
}

// ---- benchmarks -------------------------------------------------------------------

// The floor of a pass: one int read from each record.
void floor_loop(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        int32_t nonzero = 0;
        for (int32_t i = 0; i < total_entries; ++i) nonzero += all_entries[i].status_code != 0;
        benchmark::DoNotOptimize(nonzero);
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// The pass a view asks for: the count of the passing records.
template <void (*Prepare)()>
void filter_pass(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    int32_t passing = 0;
    for (auto _ : state) {
        passing = count_filtered_entries();
        benchmark::DoNotOptimize(passing);
    }
    state.SetLabel("passing " + std::to_string(passing));
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// Every filter of the set decided again over the whole store in one walk,
// the sets combined and counted: what a change of the records costs.
template <void (*Prepare)()>
void decide_again(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    for (auto _ : state) {
        refresh_match_sets();
        benchmark::DoNotOptimize(count_filtered_entries());
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

template <void (*Prepare)(), void (*Report)()>
void report(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    quiet_stdout quiet;
    for (auto _ : state) Report();
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// ---- the steps of the dialogue ---------------------------------------------------

// A menu redisplay: the status panel with its preview and count, the five
// substring filters unchanged since the last one.
void redisplay(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    substring_filters();
    quiet_stdout quiet;
    show_status();
    for (auto _ : state) show_status();
    state.SetItemsProcessed(state.iterations() * total_entries);
}

void add_status() {
    append_filter(status_filter{404, 0});
}
void add_address() {
    append_filter(address_of_first_404(0));
}
void add_user_agent() {
    user_agent_filter f{};
    std::snprintf(f.pattern, sizeof f.pattern, "%s", "firefox");
    append_filter(f);
}
void add_url() {
    url_filter f{};
    std::snprintf(f.pattern, sizeof f.pattern, "%s", ".php");
    append_filter(f);
}

// One filter added to the five substring filters, and the panel's count
// after it; taken away again untimed.
template <filter_category Category, void (*Add)()>
void add_step(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    substring_filters();
    count_filtered_entries();
    for (auto _ : state) {
        Add();
        benchmark::DoNotOptimize(count_filtered_entries());
        state.PauseTiming();
        remove_filter_at(Category, filter_count(Category) - 1);
        count_filtered_entries();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// Deleting the status filter in front of the five substring filters, and
// the panel's count after it; the filter is added again untimed.
void delete_step(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    substring_filters();
    for (auto _ : state) {
        state.PauseTiming();
        add_status();
        count_filtered_entries();
        state.ResumeTiming();
        remove_filter_at(filter_category::status, 0);
        benchmark::DoNotOptimize(count_filtered_entries());
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// Switching the five substring filters between AND mode and `Other`, and
// the panel's count.
template <int32_t Other>
void mode_step(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    substring_filters();
    int32_t mode = FILTER_MODE_AND;
    for (auto _ : state) {
        mode = mode == FILTER_MODE_AND ? Other : FILTER_MODE_AND;
        set_filter_mode(mode);
        benchmark::DoNotOptimize(count_filtered_entries());
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// The panel of the five substring filters in KATEGORIE mode, as after a
// keypress.
void redisplay_category(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    substring_filters();
    set_filter_mode(FILTER_MODE_CATEGORY);
    quiet_stdout quiet;
    show_status();
    for (auto _ : state) show_status();
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// Resetting filter set (b), and the panel's count; set again untimed.
void reset_step(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        status_and_address_filters();
        count_filtered_entries();
        state.ResumeTiming();
        reset_filters();
        benchmark::DoNotOptimize(count_filtered_entries());
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// The floor of a substring filter: every byte of its text read up to the
// terminator, in every record, the text fetched ahead as the filter's walk
// does. A text longer than its field is taken whole from beside the store.
template <record_part Part, text_span (*Text)(const log_entry&)>
void text_bytes_floor(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    constexpr int32_t ahead = 32;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int32_t i = 0; i < total_entries; ++i) {
            if (total_entries - i > ahead) fetch_part(all_entries[i + ahead], Part);
            bytes += Text(all_entries[i]).length;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// ---- walks over the passing records: the floors of the views ------------------

template <std::size_t N>
std::size_t text_bytes(const char (&field)[N]) {
    return strnlen(field, N);
}

// What the statistics read of a record.
std::size_t read_numbers(const log_entry& e) {
    return static_cast<std::size_t>(e.status_code) + static_cast<std::size_t>(e.bytes_sent);
}
[[gnu::always_inline]] inline void fetch_numbers(const log_entry& e) {
    fetch_part(e, STATUS_AND_BYTES_PART);
}
std::size_t read_address(const log_entry& e) {
    return text_bytes(e.ip_address);
}
[[gnu::always_inline]] inline void fetch_address(const log_entry& e) {
    fetch_part(e, ADDRESS_PART);
}
std::size_t read_user_agent(const log_entry& e) {
    return user_agent_text(e).length;
}
[[gnu::always_inline]] inline void fetch_user_agent(const log_entry& e) {
    fetch_part(e, USER_AGENT_PART);
}
std::size_t read_url_path(const log_entry& e) {
    return url_path_text(e).length;
}
[[gnu::always_inline]] inline void fetch_url_path(const log_entry& e) {
    fetch_part(e, URL_PART);
}
// What the timeline reads of a record.
std::size_t read_time(const log_entry& e) {
    return static_cast<std::size_t>(e.time.hour) + static_cast<std::size_t>(e.utc_offset_minutes) +
           e.marks;
}
[[gnu::always_inline]] inline void fetch_time(const log_entry& e) {
    fetch_part(e, NUMBERS_PART);
}
// What a CSV row reads of a record.
std::size_t read_row_fields(const log_entry& e) {
    const log_time& t = e.time;
    return text_bytes(e.ip_address) + text_bytes(e.method) + url_path_text(e).length +
           read_numbers(e) +
           static_cast<std::size_t>(t.year + t.month + t.day + t.hour + t.minute + t.second +
                                    e.utc_offset_minutes) +
           user_agent_text(e).length + text_bytes(e.source_file) + text_bytes(e.parsing_timestamp);
}
[[gnu::always_inline]] inline void fetch_row_fields(const log_entry& e) {
    fetch_part(e, ADDRESS_PART);
    fetch_part(e, URL_PART);
    fetch_part(e, NUMBERS_PART);
    fetch_part(e, USER_AGENT_PART);
    fetch_part(e, SOURCE_FILE_PART);
    fetch_part(e, PARSING_TIMESTAMP_PART);
}

// The passing records walked in order, the fields a view reads fetched
// ahead and read.
template <void (*Fetch)(const log_entry&), std::size_t (*Read)(const log_entry&)>
std::size_t read_passing() {
    std::size_t read = 0;
    for_each_passing_entry(16, Fetch, [&read](const log_entry& e) {
        read += Read(e);
        return true;
    });
    return read;
}

// The floor of a view under a filter set.
template <void (*Prepare)(), void (*Fetch)(const log_entry&), std::size_t (*Read)(const log_entry&)>
void passing_walk(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    count_filtered_entries();
    for (auto _ : state) benchmark::DoNotOptimize(read_passing<Fetch, Read>());
    state.SetItemsProcessed(state.iterations() * total_entries);
}

std::string export_path(const char* name) {
    return output_dir + "/" + name;
}

// The export dialog `Dialog` answered with the export's name.
template <void (*Dialog)() = export_filtered_entries>
void run_export() {
    std::string answer = export_path(EXPORT_NAME) + "\n";
    std::FILE* input = fmemopen(answer.data(), answer.size(), "r");
    set_console_input(input);
    Dialog();
    set_console_input(stdin);
    std::fclose(input);
}

// Both the export and its floor write a new file into a page cache without
// dirty pages: the file of the previous iteration is removed and everything
// written back before the timer runs again, so that neither pays for the
// other's truncation or writeback.
void start_clean(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    sync();
    state.ResumeTiming();
}

constexpr char CSV_SUFFIX[] = ".csv";
constexpr char JSONL_SUFFIX[] = ".jsonl";

// The export through `Dialog`, which writes the name with `Suffix`.
template <void (*Prepare)(), void (*Dialog)() = export_filtered_entries,
          const char* Suffix = CSV_SUFFIX>
void export_passing(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    quiet_stdout quiet;
    const std::string path = export_path(EXPORT_NAME) + Suffix;
    for (auto _ : state) {
        start_clean(state, path);
        run_export<Dialog>();
    }
    state.SetItemsProcessed(state.iterations() * total_entries);
}

// The rows of one export, read back from its file.
struct exported_rows {
    std::vector<char> bytes;
    std::vector<std::size_t> ends;  // end of each line, header first
};

exported_rows read_export() {
    exported_rows rows;
    std::FILE* file = std::fopen((export_path(EXPORT_NAME) + ".csv").c_str(), "r");
    if (file == nullptr) return rows;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        rows.bytes.insert(rows.bytes.end(), block, block + got);
    }
    std::fclose(file);
    for (std::size_t i = 0; i < rows.bytes.size(); ++i) {
        if (rows.bytes[i] == '\n') rows.ends.push_back(i + 1);
    }
    return rows;
}

// The floor of the export: the same bytes, one fwrite per line, through a
// stream buffer as large as the blocks the export writes, into a file that
// then takes the name as the export's does: flushed, synced to the disk,
// closed and renamed over the name. With `ReadFields` the walk over the
// passing records that reads what their rows hold comes first.
template <void (*Prepare)(), bool ReadFields>
void export_floor(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    exported_rows rows;
    {
        quiet_stdout quiet;
        run_export();
        rows = read_export();
    }
    const std::string path = export_path(FLOOR_NAME);
    const std::string temporary = path + ".tmp";
    std::vector<char> buffer(FLOOR_BUFFER);
    for (auto _ : state) {
        start_clean(state, path);
        if constexpr (ReadFields) {
            benchmark::DoNotOptimize(read_passing<fetch_row_fields, read_row_fields>());
        }
        std::FILE* file = std::fopen(temporary.c_str(), "w");
        if (file == nullptr) {
            state.SkipWithError("cannot create the floor file");
            break;
        }
        std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
        std::size_t begin = 0;
        for (std::size_t end : rows.ends) {
            std::fwrite(rows.bytes.data() + begin, 1, end - begin, file);
            begin = end;
        }
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
        std::rename(temporary.c_str(), path.c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.ends.size()));
}

void register_benchmarks() {
    std::vector<int64_t> sizes;
    for (int32_t size : STORE_SIZES) {
        if (size < total_entries) sizes.push_back(size);
    }
    sizes.push_back(total_entries);
    auto add = [&](const char* name, void (*run)(benchmark::State&), bool all_sizes,
                   int64_t iterations = 0) {
        auto* b = benchmark::RegisterBenchmark(name, run);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // Steps whose undoing is untimed but costs a pass run a fixed number
        // of times.
        if (iterations > 0) b->Iterations(iterations);
        if (all_sizes) {
            for (int64_t size : sizes) b->Arg(size);
        } else {
            b->Arg(sizes.front());
        }
    };
    add("floor_loop", floor_loop, true);
    add("pass_no_filter", filter_pass<no_filters>, true);
    add("pass_status_ip", filter_pass<status_and_address_filters>, true);
    add("pass_substrings", filter_pass<substring_filters>, true);
    add("statistics_no_filter", report<no_filters, show_statistics>, true);
    add("statistics_status_ip", report<status_and_address_filters, show_statistics>, true);
    add("top_ips_no_filter", report<no_filters, show_top_x_ips>, true);
    add("top_ips_status_ip", report<status_and_address_filters, show_top_x_ips>, true);
    add("top_user_agents_no_filter", report<no_filters, show_top_user_agents>, true);
    add("top_user_agents_status_ip", report<status_and_address_filters, show_top_user_agents>,
        true);
    add("top_url_paths_no_filter", report<no_filters, show_top_url_paths>, true);
    add("top_url_paths_status_ip", report<status_and_address_filters, show_top_url_paths>, true);
    add("timeline_no_filter", report<no_filters, show_timeline>, true);
    add("timeline_status_ip", report<status_and_address_filters, show_timeline>, true);
    add("export_floor", export_floor<no_filters, false>, false);
    add("export", export_passing<no_filters>, false);
    add("export_jsonl", export_passing<no_filters, export_all_fields, JSONL_SUFFIX>, false);

    add("decide_status_ip", decide_again<status_and_address_filters>, true);
    add("decide_substrings", decide_again<substring_filters>, true);
    add("redisplay_substrings", redisplay, true);
    add("add_status", add_step<filter_category::status, add_status>, true);
    add("add_ip", add_step<filter_category::ip, add_address>, true);
    add("add_user_agent", add_step<filter_category::user_agent, add_user_agent>, true);
    add("add_url", add_step<filter_category::url, add_url>, true);
    add("user_agent_bytes", text_bytes_floor<USER_AGENT_PART, user_agent_text>, true);
    add("url_bytes", text_bytes_floor<URL_PART, url_path_text>, true);
    add("delete_filter", delete_step, true, 10);
    add("switch_mode", mode_step<FILTER_MODE_OR>, true);
    add("switch_mode_category", mode_step<FILTER_MODE_CATEGORY>, true);
    add("redisplay_category", redisplay_category, true);
    add("reset_filters", reset_step, true, 10);

    add("walk_numbers_status_ip",
        passing_walk<status_and_address_filters, fetch_numbers, read_numbers>, true);
    add("walk_address_status_ip",
        passing_walk<status_and_address_filters, fetch_address, read_address>, true);
    add("walk_user_agent_status_ip",
        passing_walk<status_and_address_filters, fetch_user_agent, read_user_agent>, true);
    add("export_floor_status_ip", export_floor<status_and_address_filters, true>, true);
    add("export_status_ip", export_passing<status_and_address_filters>, true);
    add("walk_numbers_no_filter", passing_walk<no_filters, fetch_numbers, read_numbers>, true);
    add("walk_address_no_filter", passing_walk<no_filters, fetch_address, read_address>, true);
    add("walk_user_agent_no_filter", passing_walk<no_filters, fetch_user_agent, read_user_agent>,
        true);
    add("walk_url_path_status_ip",
        passing_walk<status_and_address_filters, fetch_url_path, read_url_path>, true);
    add("walk_url_path_no_filter", passing_walk<no_filters, fetch_url_path, read_url_path>, true);
    add("walk_time_status_ip", passing_walk<status_and_address_filters, fetch_time, read_time>,
        true);
    add("walk_time_no_filter", passing_walk<no_filters, fetch_time, read_time>, true);
}

void load_store(const char* path) {
    quiet_stdout quiet;
    allocate_initial_memory();
    // As the dialogue loads: every address numbered for the rankings.
    set_load_observer({.record_added = number_address, .store_moving = settle_address_numbers});
    load_log_file(path);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [BENCHMARK_FLAGS] LOG_FILE OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    output_dir = argv[2];
    load_store(argv[1]);
    if (total_entries == 0) {
        std::fprintf(stderr, "%s: no records loaded from %s\n", argv[0], argv[1]);
        return 1;
    }
    register_benchmarks();
    {
        quiet_stdout quiet;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    {
        quiet_stdout quiet;
        cleanup_memory();
    }
    std::remove((export_path(EXPORT_NAME) + CSV_SUFFIX).c_str());
    std::remove((export_path(EXPORT_NAME) + JSONL_SUFFIX).c_str());
    std::remove(export_path(FLOOR_NAME).c_str());
    return 0;
}
