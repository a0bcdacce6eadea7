#ifndef VELDRASK_TESTS_UNIT_MENUS_MENU_TEST_SUPPORT_H
#define VELDRASK_TESTS_UNIT_MENUS_MENU_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>

#include "ingest/log_entry.h"

// What a dialog wrote while reading `input`, and whether it left through
// end_of_input because the input ran out.
struct dialog_result {
    std::string output;
    bool input_ended;
};
dialog_result run_dialog(const std::string& input, const std::function<void()>& dialog);

// Append one filter to the global set (is_exclude 1 or 0).
void add_status(int32_t code, int32_t is_exclude);
void add_method(const std::string& pattern, int32_t is_exclude);
void add_ip(const std::string& address, int32_t is_exclude);
void add_time(log_time start, log_time end, int32_t is_exclude);
void add_user_agent(const std::string& pattern, int32_t is_exclude);
void add_url(const std::string& pattern, int32_t is_exclude);

bool ends_with(const std::string& text, const std::string& tail);
int count_occurrences(const std::string& text, const std::string& part);

#endif
