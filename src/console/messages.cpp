/*
 * Sends printf-style messages to standard output or standard error as one file-wide voice decides,
 * each report function dropping its message or handing its arguments to write_message, which calls
 * any hook before it writes.
 */
#include "console/messages.h"

#include <cstdarg>

namespace {

message_voice voice = message_voice::dialogue;
void (*before_message)() = nullptr;

// The 0 says the arguments come as a va_list, so the compiler checks the format string alone.
[[gnu::format(printf, 2, 0)]] void write_message(std::FILE* stream, const char* format,
                                                 va_list arguments) {
    if (before_message != nullptr) before_message();
    std::vfprintf(stream, format, arguments);
}

}  // namespace

void set_message_voice(message_voice new_voice) {
    voice = new_voice;
}

void report_info(const char* format, ...) {
    // Returning here also skips the hook, so a dropped message leaves a line drawn in place alone.
    if (voice != message_voice::dialogue) return;
    va_list arguments;
    va_start(arguments, format);
    write_message(stdout, format, arguments);
    va_end(arguments);
}

void report_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write_message(error_stream(), format, arguments);
    va_end(arguments);
}

void report_notice(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write_message(error_stream(), format, arguments);
    va_end(arguments);
}

void report_reason(const char* format, ...) {
    if (voice == message_voice::dialogue) return;
    va_list arguments;
    va_start(arguments, format);
    write_message(stderr, format, arguments);
    va_end(arguments);
}

std::FILE* error_stream() {
    return voice == message_voice::dialogue ? stdout : stderr;
}

void set_before_message(void (*erase)()) {
    before_message = erase;
}
