// Blocks of addresses read from an IP filter's value, and which record
// addresses they hold.
#include "filter/address_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One block, one record address, and whether the block holds it; `why` names the row when it
// fails.
struct block_case {
    const char* why;
    const char* block;
    const char* address;
    bool held;
};

TEST(address_block, holds_the_addresses_of_its_family_inside_it) {
    const block_case cases[] = {
        {"v4 /24, inside", "203.0.113.0/24", "203.0.113.255", true},
        {"v4 /24, next block", "203.0.113.0/24", "203.0.114.0", false},
        {"v4 host bits set are cleared", "10.0.0.7/24", "10.0.0.200", true},
        {"v4 /32 holds its address alone", "192.0.2.7/32", "192.0.2.7", true},
        {"v4 /32, the next address", "192.0.2.7/32", "192.0.2.8", false},
        {"v4 /0 holds every IPv4 address", "0.0.0.0/0", "255.255.255.255", true},
        {"v4 /0 holds no IPv6 address", "0.0.0.0/0", "2001:db8::1", false},
        {"v4 odd prefix /13, inside", "172.16.0.0/13", "172.23.255.255", true},
        {"v4 odd prefix /13, outside", "172.16.0.0/13", "172.24.0.0", false},
        {"an IPv4-mapped IPv6 address is not in an IPv4 block", "192.0.2.0/24", "::ffff:192.0.2.1",
         false},
        {"v6 /32, inside", "2001:db8::/32", "2001:db8:ffff::1", true},
        {"v6 /32, upper case is the same address", "2001:db8::/32", "2001:DB8:1::1", true},
        {"v6 /32, outside", "2001:db8::/32", "2001:db9::1", false},
        {"v6 /64 reaches the second word", "2001:db8:0:1::/64", "2001:db8:0:1:ffff::", true},
        {"v6 /65 splits the second word", "2001:db8::8000:0:0:0/65", "2001:db8::7fff:0:0:0", false},
        {"v6 /128 holds its address alone", "2001:db8::1/128", "2001:db8::1", true},
        {"v6 /128, the next address", "2001:db8::1/128", "2001:db8::2", false},
        {"v6 /0 holds every IPv6 address", "::/0", "fe80::1", true},
        {"v6 /0 holds no IPv4 address", "::/0", "10.0.0.1", false},
        {"the mapped form is in a v6 block", "::ffff:0:0/96", "::ffff:192.0.2.1", true},
        {"a record address that is no address", "0.0.0.0/0", "unknown", false},
        {"an empty record address", "::/0", "", false},
        {"a record address with leading zeros", "10.0.0.0/8", "10.0.0.01", false},
        {"a record address with a zone index", "fe80::/10", "fe80::1%eth0", false},
    };
    for (const block_case& row : cases) {
        SCOPED_TRACE(row.why);
        address_block block;
        // A block that cannot be read ends the test here, so holds() is never asked about one that
        // was not filled.
        ASSERT_TRUE(read_block(row.block, block));
        // The capacity counts the terminating zero, so the text ends at that byte and not at the
        // limit.
        const address_bits address = read_address(row.address, std::strlen(row.address) + 1);
        EXPECT_EQ(block.holds(address), row.held);
    }
}

// Each value departs from a readable block in one respect, and only the refusal is checked, not
// what is left in `block`.
TEST(address_block, refuses_what_is_no_block) {
    struct refusal {
        const char* why;
        const char* value;
    };
    const refusal cases[] = {
        {"no prefix", "10.0.0.0/"},
        {"no address", "/24"},
        {"a v4 prefix beyond 32", "10.0.0.0/33"},
        {"a v6 prefix beyond 128", "2001:db8::/129"},
        {"a signed prefix", "10.0.0.0/+8"},
        {"a negative prefix", "10.0.0.0/-1"},
        {"a prefix with a blank", "10.0.0.0/ 8"},
        {"a prefix with a letter", "10.0.0.0/8a"},
        {"a huge prefix", "10.0.0.0/99999999999999999999"},
        {"leading zeros in IPv4", "010.0.0.0/8"},
        {"three parts of IPv4", "10.0.0/8"},
        {"a part beyond 255", "10.0.0.256/8"},
        {"a zone index", "fe80::1%eth0/64"},
        {"two slashes", "10.0.0.0/8/8"},
        {"a name", "example.com/24"},
    };
    for (const refusal& row : cases) {
        SCOPED_TRACE(row.why);
        address_block block;
        EXPECT_FALSE(read_block(row.value, block));
    }
    // names_block looks at the form alone: "a/b" names a block although neither side is an address
    // or a prefix, while two slashes or none do not.
    EXPECT_TRUE(names_block("a/b")) << "exactly one '/' names a block, readable or not";
    EXPECT_FALSE(names_block("a/b/c"));
    EXPECT_FALSE(names_block("10.0.0.1"));
}

// A record field is read up to its zero byte or its end, never further.
TEST(address_block, reads_a_field_within_its_capacity) {
    // Filled with ones and no zero byte anywhere, so only the capacity passed in can end the text.
    char field[50];
    std::memset(field, '1', sizeof field);
    EXPECT_EQ(read_address(field, sizeof field).family, address_family::none);
    // Copies the eight characters without a terminator, so the ones behind them still follow
    // directly.
    std::memcpy(field, "10.0.0.1", 8);
    EXPECT_EQ(read_address(field, 8).family, address_family::v4) << "cut at the capacity";
    // Three more bytes of capacity turn the same field into 10.0.0.1111, whose last part is beyond
    // 255. With the line above, this shows that the capacity alone decides what is read.
    EXPECT_EQ(read_address(field, 11).family, address_family::none) << "a last part of 1111";
}

}  // namespace
