/*
 * Runs a menu dialog on scripted input with its stdout captured, and gives the menu tests short
 * ways to fill the global filter set and to check text. run_dialog catches end_of_input inside the
 * capture, so what the dialog printed before its input ran out is still returned.
 */
#include "menu_test_support.h"

#include <cstddef>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "filter_builders.h"
#include "test_support.h"

dialog_result run_dialog(const std::string& input, const std::function<void()>& dialog) {
    dialog_result result{"", false};
    result.output = capture_stdout([&] {
        try {
            with_console_input(input, dialog);
        } catch (const end_of_input&) {
            result.input_ended = true;
        }
    });
    return result;
}

void add_status(int32_t code, int32_t is_exclude) {
    append_filter(status_filter{code, is_exclude});
}
void add_method(const std::string& pattern, int32_t is_exclude) {
    append_filter(method_rule(pattern, is_exclude));
}
void add_ip(const std::string& address, int32_t is_exclude) {
    append_filter(ip_rule(address, is_exclude));
}
void add_time(log_time start, log_time end, int32_t is_exclude) {
    append_filter(time_filter{start, end, is_exclude});
}
void add_user_agent(const std::string& pattern, int32_t is_exclude) {
    append_filter(user_agent_rule(pattern, is_exclude));
}
void add_url(const std::string& pattern, int32_t is_exclude) {
    append_filter(url_rule(pattern, is_exclude));
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size check has to come first: with a longer tail the unsigned difference would wrap
    // round.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int count_occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one byte after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
