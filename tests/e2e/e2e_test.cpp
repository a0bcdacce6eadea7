// End-to-end cases: every directory under cases/ is one run of the built
// program (format in README.md next to this file). Each case becomes its own
// test, so every one shows in ctest under its name and none hides another.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "program_run.h"
#include "timeline_csv.h"
#include "timeline_jsonl.h"

namespace fs = std::filesystem;

namespace {

// A setup script that exits with 77, the status by which many test harnesses mark a skipped test,
// makes the case skipped instead of failed, and what it printed becomes the reason shown.
constexpr int SETUP_SKIP_STATUS = 77;
// Bounds on failure reports only: the comparisons themselves work on the full text, and capped()
// and clipped() cut what is printed afterwards.
constexpr std::size_t REPORT_LINES = 300;
constexpr std::size_t REPORT_LINE_BYTES = 400;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested here, while Clang answers through __has_feature. That test sits in
// an #if of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() on the same line.
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The entries a case directory may hold; anything else is a typo.
const std::set<std::string> CASE_ENTRIES = {
    "why",      "args",        "stdin",        "status",
    "stdout",   "stdout.head", "stdout.lines", "stdout.unordered",
    "stderr",   "uses",        "fixtures",     "setup",
    "limit_as", "limit_fsize", "files",        "absent",
    "kinds"};

// The name may carry a suffix added by list_cases() to keep it unique, while the directory path
// keeps its original spelling. load_case() compares the two to find names that clash.
struct e2e_case {
    std::string name;  // test name: the directory name in [A-Za-z0-9_]
    fs::path dir;
};

// GoogleTest finds this function by argument-dependent lookup and prints the directory name
// wherever it shows the parameter of a test.
void PrintTo(const e2e_case& c, std::ostream* os) {
    *os << c.dir.filename().string();
}

// Binary mode keeps every byte for the exact comparisons. A file that cannot be opened reads as an
// empty string, so a caller that must tell missing from empty checks for existence first, as
// optional_file() and check_files() do.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pieces between "\n"; a final piece only when it is not empty, so "a\nb\n"
// and "a\nb" are both two lines and "" is none.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // An unfinished last line runs to the end of the text; start then becomes size + 1 and
        // ends the loop. Empty lines in between are kept, so "a\n\nb" gives three pieces, and an
        // empty line in an args file is an empty argument.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// GoogleTest takes only ASCII letters, digits and underscores in parameter names. The replacement
// works byte by byte, so "a-b.c" becomes "a_b_c" and a two-byte UTF-8 letter becomes two
// underscores.
std::string sanitized(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
    return out.empty() ? "_" : out;
}

std::vector<e2e_case> list_cases() {
    std::vector<e2e_case> cases;
    // With the error code, a cases directory that cannot be opened gives an empty list instead of
    // an exception while the tests are being registered.
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(VELDRASK_E2E_DIR) / "cases", ec))
        if (entry.is_directory())
            cases.push_back({sanitized(entry.path().filename().string()), entry.path()});
    // Directory iteration has no defined order. Sorting by the original name keeps the test order,
    // and the choice of which clashing name gets a suffix, the same from run to run.
    std::sort(cases.begin(), cases.end(), [](const e2e_case& a, const e2e_case& b) {
        return a.dir.filename() < b.dir.filename();
    });
    std::set<std::string> seen;
    for (e2e_case& c : cases) {  // two names that sanitise alike stay apart; the case then fails
        std::string base = c.name;
        // The insertion is tried again after each renaming, so a suffixed name that is itself
        // taken moves on to the next number. For example "a-b" and "a.b" both read "a_b": the
        // first keeps it, the second becomes "a_b_2", and load_case() then fails that one because
        // the name no longer matches its directory.
        for (int n = 2; !seen.insert(c.name).second; ++n) c.name = base + "_" + std::to_string(n);
    }
    return cases;
}

// What a case directory asks for, read and checked before anything runs.
struct case_plan {
    std::string why;
    // One argument per line of the file, untrimmed, so blanks at either end belong to the argument
    // and no argument can hold a line end.
    std::vector<std::string> args;
    std::string input;
    int status = 0;
    // Either stdout_exact is set or at least one of the other three; load_case() refuses any other
    // combination. The three partial forms may be used together, and each is then checked on its
    // own.
    std::optional<std::string> stdout_exact, stdout_head, stdout_lines, stdout_unordered;
    std::string stderr_exact;  // nothing, unless the case says otherwise
    std::optional<unsigned long long> limit_as;
    std::optional<unsigned long long> limit_fsize;
    std::vector<fs::path> shared_fixtures;  // copied before the case's own fixtures
    bool has_setup = false;
    std::vector<std::string> absent;
    std::vector<std::string> kinds;  // "NAME KIND [MODE]"
};

// Keeps a missing file apart from an empty one: an empty "stdout" demands that the program print
// nothing, while a missing one means that no exact comparison is made.
std::optional<std::string> optional_file(const fs::path& dir, const char* name) {
    if (!fs::exists(dir / name)) return std::nullopt;
    return read_file(dir / name);
}

// Fills `plan` from the case directory; returns "" or what is wrong with it.
std::string load_case(const e2e_case& c, case_plan& plan) {
    // An unknown name is refused before anything is read, since a misspelt expectation file would
    // otherwise be ignored and its check would silently not take place.
    for (const fs::directory_entry& entry : fs::directory_iterator(c.dir))
        if (CASE_ENTRIES.count(entry.path().filename().string()) == 0)
            return "unknown entry '" + entry.path().filename().string() + "' in the case directory";
    if (c.name != sanitized(c.dir.filename().string()))
        return "another case directory has a name that reads the same in [A-Za-z0-9_]; rename one";
    plan.why = trimmed(optional_file(c.dir, "why").value_or(""));
    plan.args = split_lines(optional_file(c.dir, "args").value_or(""));
    plan.input = optional_file(c.dir, "stdin").value_or("");
    if (auto status = optional_file(c.dir, "status")) {
        std::string text = trimmed(*status);
        // The tests run from left to right, so std::stoi sees only one to three digits and cannot
        // throw. "-1" fails on the minus sign, "0000" on its length and "256" on the range, 255
        // being the highest status a process can hand to its parent.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 3 || std::stoi(text) > 255)
            return "status must be a number 0 to 255, not '" + text + "'";
        plan.status = std::stoi(text);
    }
    // Both limits follow the same rule, so the loop pairs each entry name with the address of the
    // field it fills. At most 15 digits are taken, which fit in an unsigned long long, so
    // std::stoull cannot overflow. A missing entry leaves the field unset, which means no limit.
    for (auto [entry, limit] :
         {std::pair{"limit_as", &plan.limit_as}, std::pair{"limit_fsize", &plan.limit_fsize}}) {
        if (auto file = optional_file(c.dir, entry)) {
            std::string text = trimmed(*file);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                text.size() > 15)
                return std::string(entry) + " must be a number of bytes, not '" + text + "'";
            *limit = std::stoull(text);
        }
    }
    plan.stdout_exact = optional_file(c.dir, "stdout");
    plan.stdout_head = optional_file(c.dir, "stdout.head");
    plan.stdout_lines = optional_file(c.dir, "stdout.lines");
    plan.stdout_unordered = optional_file(c.dir, "stdout.unordered");
    plan.stderr_exact = optional_file(c.dir, "stderr").value_or("");
    bool partial = plan.stdout_head || plan.stdout_lines || plan.stdout_unordered;
    // Equality catches both mistakes at once: true and true is an exact file beside a partial one,
    // false and false is a case that says nothing about stdout.
    if (plan.stdout_exact.has_value() == partial)
        return "a case needs either 'stdout' or some of 'stdout.head', 'stdout.lines', "
               "'stdout.unordered'";
    // The order of the lines is kept and is the order of copying. An empty line must be refused
    // explicitly, because an empty name would resolve to the shared directory itself and pass the
    // directory test.
    for (const std::string& name : split_lines(optional_file(c.dir, "uses").value_or(""))) {
        const fs::path shared = fs::path(VELDRASK_E2E_DIR) / "shared" / name;
        if (name.empty() || name.find('/') != std::string::npos || !fs::is_directory(shared))
            return "uses names no shared fixture '" + name + "' (a directory under shared/)";
        plan.shared_fixtures.push_back(shared);
    }
    plan.has_setup = fs::exists(c.dir / "setup");
    plan.absent = split_lines(optional_file(c.dir, "absent").value_or(""));
    plan.kinds = split_lines(optional_file(c.dir, "kinds").value_or(""));
    return "";
}

// One line of a failure report, cut so that a runaway line stays readable.
std::string clipped(const std::string& line) {
    if (line.size() <= REPORT_LINE_BYTES) return line;
    // The cut counts bytes, so it may fall inside a multi-byte character. A line of 1000 bytes
    // shows its first 400 and "... (600 more bytes)".
    return line.substr(0, REPORT_LINE_BYTES) + "... (" +
           std::to_string(line.size() - REPORT_LINE_BYTES) + " more bytes)";
}

// Each line is written back with a line end, so the result no longer shows whether the text ended
// with one; unified_diff() adds that fact separately.
std::string capped(const std::string& text, std::size_t max_lines = REPORT_LINES) {
    std::vector<std::string> lines = split_lines(text);
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i) out += clipped(lines[i]) + "\n";
    if (lines.size() > max_lines)
        out += "... (" + std::to_string(lines.size() - max_lines) + " more lines)\n";
    return out;
}

std::string tail(const std::string& text, std::size_t count) {
    std::vector<std::string> lines = split_lines(text);
    std::string out;
    // The comparison comes before the subtraction because the sizes are unsigned and would wrap
    // for a short text. With 25 lines and a count of 20 the loop starts at index 5; with 3 lines
    // it starts at 0.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out += clipped(lines[i]) + "\n";
    return out;
}

// A unified diff of expected and actual text, through diff(1).
std::string unified_diff(const scratch_dir& scratch, const std::string& label,
                         const std::string& expected, const std::string& actual) {
    fs::path a = scratch.diff_file("expected"), b = scratch.diff_file("actual");
    std::ofstream(a, std::ios::binary) << expected;
    std::ofstream(b, std::ios::binary) << actual;
    child_request diff;
    diff.program = "/usr/bin/diff";
    // The labels replace the paths and times of the temporary files in the diff header, so the
    // report names what was compared.
    diff.argv = {
        "diff",     "-u",      "--label", "expected " + label, "--label", "actual " + label,
        a.string(), b.string()};
    diff.working_dir = "/";
    child_result r = run_child(diff);
    // diff exits with 1 when the texts differ and with 2 on trouble. If it could not be started or
    // ended in any other way, the function falls through and shows both texts, so a failure is
    // still reported on a machine without /usr/bin/diff.
    if (r.started && r.exited && r.exit_status == 1) {
        std::string report = capped(r.out);
        // These notes are added after the cut, since diff's own mark for a missing final line end
        // may lie in the part that capped() dropped.
        if (!expected.empty() && expected.back() != '\n')
            report += "(expected: no line end at the end)\n";
        if (!actual.empty() && actual.back() != '\n')
            report += "(actual: no line end at the end)\n";
        return report;
    }
    return "expected:\n" + capped(expected) + "\nactual:\n" + capped(actual);
}

// The index from counts from zero, but the printed numbers count from one, like those in the
// messages around it.
std::string numbered(const std::vector<std::string>& lines, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < lines.size() && i < from + count; ++i)
        out += "  " + std::to_string(i + 1) + ": " + clipped(lines[i]) + "\n";
    return out;
}

// "" when every expected line equals a whole stdout line, in this order.
std::string match_lines_in_order(const std::string& expected, const std::string& actual) {
    std::vector<std::string> want = split_lines(expected), have = split_lines(actual);
    // pos is the index of the first stdout line not yet used up. Taking the earliest match each
    // time leaves the most lines for the rest, so a valid order is found whenever there is one.
    // Wanting A, B in A, x, B moves pos from 0 to 1 and then to 3; a line wanted twice must occur
    // twice.
    std::size_t pos = 0;
    for (std::size_t w = 0; w < want.size(); ++w) {
        std::size_t found = pos;
        while (found < have.size() && have[found] != want[w]) ++found;
        if (found == have.size()) {
            // Searching the lines already passed tells a wrong order from a line that is missing
            // altogether. As an index pos is the next line, but counted from one it is the last
            // line used, which is why the message prints it once as it is and once plus one.
            bool earlier = std::find(have.begin(), have.begin() + static_cast<std::ptrdiff_t>(pos),
                                     want[w]) != have.begin() + static_cast<std::ptrdiff_t>(pos);
            return "stdout.lines line " + std::to_string(w + 1) + " not found after stdout line " +
                   std::to_string(pos) + (earlier ? " (it occurs earlier)" : "") + ":\n  " +
                   clipped(want[w]) + "\nstdout from line " + std::to_string(pos + 1) + " on:\n" +
                   numbered(have, pos, 60);
        }
        pos = found + 1;
    }
    return "";
}

// "" when every expected line equals a distinct whole stdout line, in any order.
std::string match_lines_unordered(const std::string& expected, const std::string& actual) {
    std::multiset<std::string> have;
    for (std::string& line : split_lines(actual)) have.insert(std::move(line));
    std::string missing;
    for (const std::string& line : split_lines(expected)) {
        // Erasing through the iterator removes a single copy. Erasing by value would remove all
        // equal lines, and a line expected twice would then be reported missing although stdout
        // held it twice.
        auto it = have.find(line);
        if (it == have.end())
            missing += "  " + clipped(line) + "\n";
        else
            have.erase(it);
    }
    if (missing.empty()) return "";
    return "stdout.unordered lines missing from stdout:\n" + missing + "stdout:\n" +
           capped(actual, 80);
}

// Each quoted local time stamp "YYYY-MM-DD HH:MM:SS" becomes "@TS@".
std::string normalise_timestamps(const std::string& text) {
    // In the shape, d stands for one digit and every other character for itself, the quotes
    // included. Only the form is tested, not the date, so "2024-99-99 00:00:00" in quotes is
    // replaced too, while a stamp without quotes or with a T in the middle stays. The length test
    // comes first so that the inner loop cannot read past the end.
    static constexpr std::string_view SHAPE = "\"dddd-dd-dd dd:dd:dd\"";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool stamp = i + SHAPE.size() <= text.size();
        for (std::size_t k = 0; stamp && k < SHAPE.size(); ++k) {
            char c = text[i + k];
            stamp = SHAPE[k] == 'd' ? (c >= '0' && c <= '9') : c == SHAPE[k];
        }
        if (stamp) {
            out += "\"@TS@\"";
            i += SHAPE.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Copies the tree under `from` into `to`; returns "" or why it failed (a name
// that is already there, such as one given by a shared fixture, is a failure).
std::string copy_fixtures(const fs::path& from, const fs::path& to) {
    // A source that does not exist counts as success, since a case need not have fixtures.
    // Directories present on both sides are merged; it is a file of the same name that makes the
    // copy fail, because no overwrite option is given.
    std::error_code ec;
    if (fs::exists(from))
        fs::copy(from, to, fs::copy_options::recursive, ec);  // symbolic links are followed
    return ec ? "cannot copy " + from.string() + ": " + ec.message() : "";
}

// The setup script and the program get the same list, so the script can reach files of its case
// through the added variable although it runs in the scratch directory.
std::vector<std::string> environment(const scratch_dir& scratch, const e2e_case& c) {
    std::vector<std::string> env = program_environment(scratch);
    env.push_back("VELDRASK_E2E_CASE_DIR=" + c.dir.string());
    return env;
}

// GoogleTest builds a new fixture object for each test, so every case works in a scratch directory
// of its own. The check methods report with ADD_FAILURE, which does not stop the test, so one run
// shows all its differences.
class e2e : public testing::TestWithParam<e2e_case> {
   protected:
    void check_stdout(const case_plan& plan, const std::string& out);
    void check_files(const case_plan& plan);
    void check_kind(const std::string& line);
    void check_export_files();

    scratch_dir scratch_;
};

void e2e::check_stdout(const case_plan& plan, const std::string& out) {
    if (plan.stdout_exact && out != *plan.stdout_exact)
        ADD_FAILURE() << "stdout differs:\n"
                      << unified_diff(scratch_, "stdout", *plan.stdout_exact, out);
    // If stdout is shorter than the expected head, compare() sees just the bytes there are and
    // reports a difference, so truncated output fails as well.
    if (plan.stdout_head && out.compare(0, plan.stdout_head->size(), *plan.stdout_head) != 0)
        ADD_FAILURE() << "stdout does not begin with stdout.head:\n"
                      << unified_diff(scratch_, "stdout (head)", *plan.stdout_head,
                                      out.substr(0, plan.stdout_head->size()));
    if (plan.stdout_lines) {
        std::string fault = match_lines_in_order(*plan.stdout_lines, out);
        if (!fault.empty()) ADD_FAILURE() << fault;
    }
    if (plan.stdout_unordered) {
        std::string fault = match_lines_unordered(*plan.stdout_unordered, out);
        if (!fault.empty()) ADD_FAILURE() << fault;
    }
}

// Only what the case lists is looked at: files the run left beyond those under files/ are no
// failure unless "absent" names them.
void e2e::check_files(const case_plan& plan) {
    const fs::path expected_root = GetParam().dir / "files";
    if (fs::exists(expected_root)) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(expected_root)) {
            // Directories are passed over, so an empty directory under files/ demands nothing.
            if (!e.is_regular_file()) continue;
            const fs::path rel = fs::relative(e.path(), expected_root);
            const fs::path actual = scratch_.work() / rel;
            if (!fs::is_regular_file(actual)) {
                ADD_FAILURE() << "the run left no file " << rel.string();
                continue;
            }
            // Only the file from the run is normalised. The expected file must therefore hold
            // "@TS@" itself wherever a quoted local time stamp is due.
            std::string want = read_file(e.path()), have = normalise_timestamps(read_file(actual));
            if (want != have)
                ADD_FAILURE() << rel.string() << " differs:\n"
                              << unified_diff(scratch_, rel.string(), want, have);
        }
    }
    for (const std::string& name : plan.absent) {
        std::error_code ec;
        // The status of the link itself is asked for, so a dangling symbolic link counts as
        // something left behind; following it would make it look absent.
        if (fs::exists(fs::symlink_status(scratch_.work() / name, ec)))
            ADD_FAILURE() << "the run left " << name << ", which must not exist";
    }
    for (const std::string& line : plan.kinds) check_kind(line);
}

// One line of `kinds`: what stands at the name after the run (links not
// followed), and its permission bits in octal when given.
void e2e::check_kind(const std::string& line) {
    static const std::pair<const char*, fs::file_type> KINDS[] = {
        {"regular", fs::file_type::regular}, {"symlink", fs::file_type::symlink},
        {"fifo", fs::file_type::fifo},       {"char", fs::file_type::character},
        {"socket", fs::file_type::socket},   {"directory", fs::file_type::directory},
    };
    // The fields are split at white space, so a name containing blanks cannot be given here.
    // Without a third field mode stays empty and the permissions are not compared.
    std::istringstream fields(line);
    std::string name, kind, mode;
    fields >> name >> kind >> mode;
    std::error_code ec;
    // A name that is not there yields the type not_found, which equals none of the kinds in the
    // table and so fails below.
    const fs::file_status status = fs::symlink_status(scratch_.work() / name, ec);
    bool known = false;
    for (const auto& [word, type] : KINDS) {
        if (kind != word) continue;
        known = true;
        if (status.type() != type) ADD_FAILURE() << name << " is no longer a " << kind;
    }
    // Without this a misspelt kind would match no row of the table and the line would pass without
    // checking anything.
    if (!known) ADD_FAILURE() << "kinds names no kind '" << kind << "' in '" << line << "'";
    // The text is read in base 8, so "600" and "0600" both mean 384 and are compared with the
    // permission bits as a number.
    if (!mode.empty() &&
        static_cast<unsigned>(status.permissions()) != std::stoul(mode, nullptr, 8))
        ADD_FAILURE() << name << " has the mode " << std::oct
                      << static_cast<unsigned>(status.permissions()) << ", not " << mode;
}

// Runs after every case without being asked for and takes in the whole working tree, fixtures
// included, so a .csv or .jsonl file that a case brings along must be a valid timeline too.
void e2e::check_export_files() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             scratch_.work(), fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const bool csv = it->path().extension() == ".csv";
        // Reading a fifo could block for good, hence only regular files are opened.
        // is_regular_file() follows links, so symbolic links need the second test.
        if ((!csv && it->path().extension() != ".jsonl") || !it->is_regular_file(ec) ||
            it->is_symlink(ec))
            continue;
        const std::string text = read_file(it->path());
        std::string fault = csv ? check_timeline_csv(text) : check_timeline_jsonl(text);
        if (!fault.empty())
            ADD_FAILURE() << fs::relative(it->path(), scratch_.work()).string() << " is no valid "
                          << (csv ? "timeline CSV: " : "timeline JSON Lines file: ") << fault;
    }
}

// The ASSERT checks guard the preparation and leave the test at once, because running the program
// on a half-built directory would say nothing. Once the program has started, the checks go on
// after a failure.
TEST_P(e2e, run) {
    const e2e_case& c = GetParam();
    case_plan plan;
    // The case is read before any reason to skip is considered, so a malformed directory fails
    // even in a build that would skip it.
    std::string fault = load_case(c, plan);
    ASSERT_EQ(fault, "") << "case directory " << c.dir.string();
    SCOPED_TRACE(plan.why.empty() ? c.dir.string() : plan.why);

    // AddressSanitizer reserves a very large range of addresses for its shadow memory, so a limit
    // that suits the plain program would stop the run before the case is tested.
    if (plan.limit_as && (ADDRESS_SANITIZER || program_is_wrapped()))
        GTEST_SKIP()
            << "an address-space limit cannot be applied under AddressSanitizer or a wrapper";
    ASSERT_TRUE(scratch_.ok()) << "cannot create a temporary directory";
    // It is enough that the variable is set; its value is not looked at.
    if (std::getenv("VELDRASK_E2E_KEEP") != nullptr) scratch_.keep();
    for (const fs::path& shared : plan.shared_fixtures)
        ASSERT_EQ(copy_fixtures(shared, scratch_.work()), "");
    ASSERT_EQ(copy_fixtures(c.dir / "fixtures", scratch_.work()), "");

    const std::vector<std::string> env = environment(scratch_, c);
    if (plan.has_setup) {
        child_request setup;
        setup.program = "/bin/sh";
        // The script is passed to the shell as an argument, so it needs no execute permission. It
        // runs after the fixtures are copied and can change them, and the case's two limits do not
        // apply to it.
        setup.argv = {"sh", (c.dir / "setup").string()};
        setup.working_dir = scratch_.work().string();
        setup.environment = env;
        setup.timeout = std::chrono::seconds(120);
        child_result r = run_child(setup);
        // This comes before the assertion, which would otherwise report 77 as a failed setup.
        if (r.exited && r.exit_status == SETUP_SKIP_STATUS)
            GTEST_SKIP() << "setup: " << r.out << r.err;
        ASSERT_TRUE(r.exited && r.exit_status == 0) << "setup " << describe_end(r, setup) << "\n"
                                                    << capped(r.out) << capped(r.err);
    }

    child_request run = program_request(scratch_, plan.args);
    run.input = plan.input;
    // The assignment replaces the request's whole list. environment() starts from
    // program_environment(), so those entries remain and the case directory is added.
    run.environment = env;
    run.address_space_limit = plan.limit_as;
    run.file_size_limit = plan.limit_fsize;
    child_result r = run_child(run);
    ASSERT_TRUE(r.started) << r.failure;

    // Output is compared even if the program was killed or timed out, so the report shows how far
    // it got.
    check_stdout(plan, r.out);
    EXPECT_TRUE(r.exited && r.exit_status == plan.status)
        << "expected exit status " << plan.status << ", the program " << describe_end(r, run)
        << "\nlast lines of stdout:\n"
        << tail(r.out, 20);
    if (r.err != plan.stderr_exact)
        ADD_FAILURE() << "stderr differs:\n"
                      << unified_diff(scratch_, "stderr", plan.stderr_exact, r.err);
    check_files(plan);
    check_export_files();
}

std::string case_name(const testing::TestParamInfo<e2e_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(cases, e2e, testing::ValuesIn(list_cases()), case_name);
// With no case directory the generator yields no values, which GoogleTest would otherwise report
// as a failure of its own.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(e2e);

// The CSV reader decides whether every export of the suite passes, so its
// own rules are pinned here.
struct csv_row_case {
    const char* why;
    std::string text;
    std::string fault;  // part of the expected fault text, "" for none
};

const std::string HEADER =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";
// Starts with a comma and ends with a line end, so a test row is a date and time followed by this
// text: one field plus these ten make the eleven of the header.
const std::string ROW_TAIL =
    ",\"Time Logged\",\"192.0.2.10\",\"GET\",\"/a\",200,5,\"curl/8.0\",\"x.log\","
    "\"2024-01-01 00:00:00\",\"192.0.2.10 GET /a 200\"\n";

TEST(check_timeline_csv, rows) {
    // Several rows are cut from the two constants by length: the last 9 bytes of the header are
    // ",message" and its line end, its first 8 are the word datetime, and the last byte of the row
    // tail is the line end. A change to either constant must keep these counts right.
    const csv_row_case rows[] = {
        {"header alone: an export with no passing record", HEADER, ""},
        {"one ordinary row", HEADER + "2023-10-10T11:55:36+00:00" + ROW_TAIL, ""},
        {"commas, doubled quotes and a line end inside quotes are data",
         HEADER + "2024-02-29T23:59:59+00:00,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\",,,,,,," +
             "\"m\"\n",
         ""},
        {"the old ten-column header", HEADER.substr(0, HEADER.size() - 9) + "\n", "header"},
        {"a quoted header", "\"datetime\"" + HEADER.substr(8), "header"},
        {"a row one field short", HEADER + "2023-10-10T11:55:36+00:00,a,b,c,d,e,f,g,h,i\n",
         "has 10 fields"},
        {"a quote inside an unquoted field", HEADER + "2023-10-10T11:55:36+00:00,a\"b,,,,,,,,,\n",
         "unquoted"},
        {"a single quote inside a quoted field",
         HEADER + "2023-10-10T11:55:36+00:00,\"a\"b\",,,,,,,,,\n", "after a closing quote"},
        {"an unterminated quote", HEADER + "2023-10-10T11:55:36+00:00,\"abc,,,,,,,,,\n",
         "never closed"},
        {"no line end after the last row",
         HEADER + "2023-10-10T11:55:36+00:00" + ROW_TAIL.substr(0, ROW_TAIL.size() - 1),
         "does not end"},
        {"CRLF line ends are not what the export writes",
         HEADER.substr(0, HEADER.size() - 1) + "\r\n", "CR"},
        {"local offset instead of UTC", HEADER + "2023-10-10T13:55:36+02:00" + ROW_TAIL,
         "not YYYY"},
        {"29 February of a year that is no leap year",
         HEADER + "2023-02-29T10:00:00+00:00" + ROW_TAIL, "no valid"},
        {"hour 24", HEADER + "2023-10-10T24:00:00+00:00" + ROW_TAIL, "no valid"},
        {"month 0", HEADER + "2023-00-10T10:00:00+00:00" + ROW_TAIL, "no valid"},
        {"the first instant the timeline takes", HEADER + "1700-01-01T00:00:00+00:00" + ROW_TAIL,
         ""},
        {"the last instant the timeline takes", HEADER + "9999-12-31T23:59:59+00:00" + ROW_TAIL,
         ""},
        {"the last second before 1700", HEADER + "1699-12-31T23:59:59+00:00" + ROW_TAIL,
         "before 1700"},
        {"year 0000", HEADER + "0000-12-31T23:30:00+00:00" + ROW_TAIL, "before 1700"},
        {"year 10000", HEADER + "10000-01-01T00:30:00+00:00" + ROW_TAIL, "wrong length"},
        {"an empty file", "", "empty"},
    };
    for (const csv_row_case& row : rows) {
        SCOPED_TRACE(row.why);
        std::string fault = check_timeline_csv(row.text);
        // An empty expectation needs its own branch: find("") succeeds at position 0 of any text,
        // so the search below would accept every fault for a row that must have none.
        if (row.fault.empty())
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(row.fault), std::string::npos)
                << "fault reported: '" << fault << "'";
    }
}

}  // namespace
