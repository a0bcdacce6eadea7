/*
 * Loads real files from a temporary directory into the global record store and checks what ends up
 * there: the source path, the number of records, the address numbers and the long texts. Each test
 * writes its file, loads it with the standard output captured, and then looks at all_entries and
 * total_entries. These are shared by the whole program, so the fixture sets them up anew before
 * each of its tests.
 */
#include "ingest/log_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "reports/address_numbers.h"
#include "test_support.h"

namespace {

// A path that exists but is no directory and a path that does not exist both give 0.
TEST(is_directory, follows_paths) {
    EXPECT_EQ(is_directory("/"), 1);
    EXPECT_EQ(is_directory("/dev/null"), 0);
    EXPECT_EQ(is_directory("/no/such/path"), 0);
}

// A fresh directory under the system's temporary one, removed with its files.
class loader_files : public veldrask_test {
   protected:
    void SetUp() override {
        veldrask_test::SetUp();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/veldrask_loader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Room for ten records, which grows to eleven.
        install_entries(std::vector<log_entry>(10, blank_entry()));
        // The ten blank records serve as room only. With the count at 0 the first loaded line goes
        // into all_entries[0].
        total_entries = 0;
    }
    void TearDown() override {
        ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
        veldrask_test::TearDown();
    }
    // Writes `content` to `name` under the directory, making the directories on its way.
    std::string write_file(const std::string& name, const std::string& content) {
        const std::string path = root_ + "/" + name;
        // Starts behind the directory's own slash and stops at each further one. For "a/b/y.log"
        // it makes a, then a/b, and leaves the file name alone.
        for (std::size_t slash = root_.size() + 1;
             (slash = path.find('/', slash)) != std::string::npos; ++slash) {
            mkdir(path.substr(0, slash).c_str(), 0700);
        }
        std::FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        return path;
    }
    // Has no slash at its end, so a file's path is root_.size() + 1 + the length of its name; the
    // length cases count on that.
    std::string root_;
};

const std::string LINE =
    "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 1 \"-\" \"a\"\n";

TEST_F(loader_files, a_long_source_path_keeps_its_end) {
    const std::string component(100, 'd');
    struct source_case {
        const char* why;
        std::string name;
    };
    const std::string short_name = "x.log";
    const source_case cases[] = {
        {"a short path stays whole", short_name},
        {"a path of 255 bytes stays whole", std::string(255 - root_.size() - 1, 'f')},
        {"a path of 256 bytes keeps its last 252 after ...",
         std::string(256 - root_.size() - 1, 'g')},
        {"a path of over 400 bytes", component + "/" + component + "/" + component + "/" + "y.log"},
    };
    for (const source_case& row : cases) {
        SCOPED_TRACE(row.why);
        const std::string path = write_file(row.name, LINE);
        total_entries = 0;
        capture_stdout([&] { load_regular_file(path.c_str()); });
        ASSERT_EQ(total_entries, 1);
        // Three dots and 252 bytes make 255, the longest path kept. A path of 256 bytes therefore
        // loses its first four.
        const std::string expected =
            path.size() <= 255 ? path : "..." + path.substr(path.size() - 252);
        EXPECT_EQ(all_entries[0].source_file, expected);
    }
}

TEST_F(loader_files, blank_lines_hold_no_record_and_take_no_room) {
    std::string content = "\n";
    // Rounds 0, 3, 6 and 9 each add two blank lines, which makes eight; with the line end before
    // the first record and the one after the last there are ten.
    for (int k = 0; k < 10; ++k) content += LINE + (k % 3 == 0 ? " \t\r\n\r\n" : "");
    const std::string path = write_file("b.log", content + "\n");
    const std::string out = capture_stdout([&] { load_regular_file(path.c_str()); });
    EXPECT_EQ(total_entries, 10);
    EXPECT_EQ(out.find("Dynamische"), std::string::npos) << "ten records fill the store exactly";
    EXPECT_NE(
        out.find(
            "  -> 10 Einträge aus dieser Datei geladen.\n  -> 10 leere Zeilen übersprungen.\n"),
        std::string::npos)
        << out;
}

TEST_F(loader_files, each_address_has_one_number_in_the_order_of_first_appearance) {
    // Lengths on both sides of 8 and 16 bytes and shared first bytes; with
    // forty lines the store grows from ten records while they load.
    const std::string addresses[] = {"10.0.0.1",
                                     "10.0.0.10",
                                     "192.168.100.200",
                                     "2001:db8:0:0:0:ff00:42:8329",
                                     "2001:db8:0:0:0:ff00:42:8328",
                                     "2001:db8::1"};
    std::vector<std::string> order;
    std::string content;
    for (std::size_t i = 0; i < 40; ++i) {
        // Mixes the six addresses so that they repeat out of order: the first nine lines take
        // indices 0, 1, 4, 3, 4, 1, 0, 2, 5, so the expected numbers are 0, 1, 2, 3, 2, 1, 0, 4,
        // 5.
        order.push_back(addresses[(i * i + i / 7) % std::size(addresses)]);
        // Puts the chosen address in place of the one in LINE, whose first blank ends it.
        content += order.back() + LINE.substr(LINE.find(' '));
    }
    const std::string path = write_file("numbers.log", content);
    discard_entries();
    forget_address_numbers();
    set_load_observer({.record_added = number_address, .store_moving = settle_address_numbers});
    capture_stdout([&] { load_regular_file(path.c_str()); });
    // Taken off before the first ASSERT, which could leave the test early and let the observer
    // number the records of later tests.
    set_load_observer({});
    ASSERT_EQ(total_entries, 40);

    std::map<std::string, uint32_t> numbers;
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // The size is read before the insertion, so a new address gets the count of those before
        // it, and a known one keeps its number.
        const auto [named, is_new] = numbers.try_emplace(order[i], numbers.size());
        EXPECT_EQ(all_entries[i].address_number, named->second);
    }
    EXPECT_EQ(numbered_addresses(), numbers.size());
}

TEST_F(loader_files, long_texts_are_kept_whole_while_loading) {
    // The target of 4000 bytes and the agent of 600 are both longer than their fields in the
    // record. The short line after them must still give its own texts.
    const std::string url = "/" + std::string(3999, 'u');
    const std::string agent(600, 'a');
    const std::string path =
        write_file("long.log", "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET " + url +
                                   " HTTP/1.1\" 414 1 \"-\" \"" + agent + "\"\n" + LINE);
    capture_stdout([&] { load_regular_file(path.c_str()); });
    ASSERT_EQ(total_entries, 2);
    EXPECT_EQ(full_url_path(all_entries[0]), url);
    EXPECT_EQ(full_user_agent(all_entries[0]), agent);
    EXPECT_EQ(full_url_path(all_entries[1]), "/a");
    capture_stdout(cleanup_memory);
    // The long texts live outside the records, so freeing the store has to release them as well.
    EXPECT_EQ(long_text_bytes(), 0u);
}

}  // namespace
