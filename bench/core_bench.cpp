// In-process figures over a loaded store: the filter pass with three filter
// sets against a loop that reads one int per record, the statistics and the
// rankings, and the export against writing the same rows with one fwrite
// each. The store is filled once by the real loader.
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
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "reports/csv_export.h"
#include "reports/rankings.h"
#include "reports/statistics.h"

namespace {

constexpr int32_t SMALL_STORE = 1000000;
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

// Status 404 included, and the client address of the first 404 excluded.
void status_and_address_filters() {
    reset_filters();
    append_filter(status_filter{404, 0});
    ip_filter address{};
    for (int32_t i = 0; i < total_entries; ++i) {
        if (all_entries[i].status_code == 404) {
            std::memcpy(address.ip_address, all_entries[i].ip_address, sizeof address.ip_address);
            break;
        }
    }
    address.is_exclude = 1;
    append_filter(address);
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

template <void (*Prepare)(), void (*Report)()>
void report(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    Prepare();
    quiet_stdout quiet;
    for (auto _ : state) Report();
    state.SetItemsProcessed(state.iterations() * total_entries);
}

std::string export_path(const char* name) {
    return output_dir + "/" + name;
}

void run_export() {
    std::string answer = export_path(EXPORT_NAME) + "\n";
    std::FILE* input = fmemopen(answer.data(), answer.size(), "r");
    set_console_input(input);
    export_filtered_entries();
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

void export_all(benchmark::State& state) {
    store_prefix prefix(static_cast<int32_t>(state.range(0)));
    no_filters();
    quiet_stdout quiet;
    const std::string path = export_path(EXPORT_NAME) + ".csv";
    for (auto _ : state) {
        start_clean(state, path);
        run_export();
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
// closed and renamed over the name.
void export_floor(benchmark::State& state) {
    exported_rows rows;
    {
        store_prefix prefix(static_cast<int32_t>(state.range(0)));
        no_filters();
        quiet_stdout quiet;
        run_export();
        rows = read_export();
    }
    const std::string path = export_path(FLOOR_NAME);
    const std::string temporary = path + ".tmp";
    std::vector<char> buffer(FLOOR_BUFFER);
    for (auto _ : state) {
        start_clean(state, path);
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
    std::vector<int64_t> sizes{SMALL_STORE};
    if (total_entries > SMALL_STORE) sizes.push_back(total_entries);
    auto add = [&](const char* name, void (*run)(benchmark::State&), bool all_sizes) {
        auto* b = benchmark::RegisterBenchmark(name, run);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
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
    add("export_floor", export_floor, false);
    add("export", export_all, false);
}

void load_store(const char* path) {
    quiet_stdout quiet;
    allocate_initial_memory();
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
    std::remove((export_path(EXPORT_NAME) + ".csv").c_str());
    std::remove(export_path(FLOOR_NAME).c_str());
    return 0;
}
