#ifndef VELDRASK_TESTS_UNIT_REPORTS_ENTRY_FIELDS_H
#define VELDRASK_TESTS_UNIT_REPORTS_ENTRY_FIELDS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

// Puts `text` into a record's text field; a text that does not fit fails
// the test instead of being cut.
template <std::size_t N>
void set_field(char (&field)[N], const std::string& text) {
    ASSERT_LT(text.size(), N) << "test text too long for its field";
    std::memcpy(field, text.c_str(), text.size() + 1);
}

#endif
