#include "ingest/record_parts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

namespace {

// The offsets given for a part reach every cache line of it wherever the
// record starts within a line, and are as many as cache_line_count says,
// which bounds the lists the filter walk keeps them in.
TEST(for_each_cache_line, reaches_every_cache_line_of_a_part_at_any_start) {
    struct row {
        const char* why;
        record_part part;
    };
    const row rows[] = {
        {"a four-byte number", STATUS_PART},
        {"a short field that may straddle two lines", ADDRESS_PART},
        {"exactly one line's worth", SOURCE_FILE_PART},
        {"two lines of a long text", URL_PART},
        {"three lines of a long text", USER_AGENT_PART},
        {"a part that is not a whole number of lines", record_part{10, 130}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::size_t> offsets;
        for_each_cache_line(r.part, [&offsets](std::size_t at) { offsets.push_back(at); });
        EXPECT_EQ(offsets.size(), cache_line_count(r.part));
        for (std::size_t start = 0; start < CACHE_LINE_BYTES; ++start) {
            std::set<std::size_t> fetched;
            for (std::size_t at : offsets) fetched.insert((start + at) / CACHE_LINE_BYTES);
            for (std::size_t at = r.part.offset; at < r.part.offset + r.part.bytes; ++at) {
                ASSERT_EQ(fetched.count((start + at) / CACHE_LINE_BYTES), 1u)
                    << "record at " << start << " within a line, byte " << at;
            }
            EXPECT_EQ(fetched.size(),
                      (start + r.part.offset + r.part.bytes - 1) / CACHE_LINE_BYTES -
                          (start + r.part.offset) / CACHE_LINE_BYTES + 1)
                << "no line outside the part";
        }
    }
}

}  // namespace
