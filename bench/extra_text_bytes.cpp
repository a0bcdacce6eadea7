// What the fields kept for the export of every field add to the store, in
// bytes per line of a log: the extra texts that do not fit their record and
// are kept beside the store, with their entry in its list. Those that fit
// lie in bytes the 1788-byte record had already, and add nothing.
//
//   extra_text_bytes FILE
//
// Prints the bytes per line, e.g. "3.2".
#include <cstdio>
#include <string_view>

#include "ingest/line_reader.h"
#include "ingest/log_entry.h"
#include "ingest/log_parser.h"
#include "ingest/long_texts.h"

namespace {

// What the list beside the store holds per kept text: its start and size.
constexpr std::size_t LIST_ENTRY_BYTES = sizeof(const char*) + sizeof(std::size_t);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "extra_text_bytes");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "r");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static log_entry entry;
    long long lines = 0;
    long long added = 0;
    {
        line_reader reader(file);
        while (const char* line = reader.next_line()) {
            if (is_blank_line(line, reader.line_length())) continue;
            if (parse_log_line(line, reader.line_length(), argv[1], entry) != line_fault::none) {
                std::fprintf(stderr, "line %lld does not fit\n", lines + 1);
                return 1;
            }
            ++lines;
            if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0) {
                added += static_cast<long long>(extra_texts_of(entry).size() + LIST_ENTRY_BYTES);
            }
            // The whole URL paths and user agents are no part of the figure.
            release_long_texts();
        }
    }
    std::fclose(file);
    std::printf("%.2f\n",
                lines > 0 ? static_cast<double>(added) / static_cast<double>(lines) : 0.0);
    return 0;
}
