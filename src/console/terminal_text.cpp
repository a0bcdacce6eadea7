// Escaping of untrusted text for the console.
#include "console/terminal_text.h"

#include <cstddef>
#include <limits>

namespace {

// How many bytes starting at `at` form one sequence to escape, 0 if none.
std::size_t escaped_length(std::string_view text, std::size_t at) {
    // Where char is signed, 0xC2 would otherwise be negative and pass as below 0x20.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const std::size_t left = text.size() - at;
    if (byte(0) < 0x20 || byte(0) == 0x7F) return 1;
    // A sequence cut off at the end of the text is left unescaped, and never read past.
    if (left >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
    if (left >= 3 && byte(0) == 0xE2) {
        if (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) return 3;
        if (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
    }
    return 0;
}

void append_escaped(std::string& out, unsigned char byte) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    // For 0x1B the halves 1 and 11 give \x1B, four characters with no terminator.
    const char escaped[] = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0x0F]};
    out.append(escaped, sizeof escaped);
}

std::size_t first_to_escape(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (escaped_length(text, at) > 0) return at;
    }
    return text.size();
}

}  // namespace

std::string_view terminal_safe(std::string_view text, std::string& scratch) {
    std::size_t at = first_to_escape(text);
    if (at == text.size()) return text;
    // The text is read on after this overwrites scratch, so it must not be a view of scratch.
    scratch.assign(text.substr(0, at));
    while (at < text.size()) {
        const std::size_t length = escaped_length(text, at);
        if (length == 0) {
            scratch.push_back(text[at++]);
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) {
            append_escaped(scratch, static_cast<unsigned char>(text[at + k]));
        }
        at += length;
    }
    return scratch;
}

std::string shown_text(std::string_view text) {
    std::string scratch;
    // Copied because the view may point into the local scratch, which ends with this call.
    return std::string(terminal_safe(text, scratch));
}

int printf_length(std::string_view text) {
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // Capped before the cast, which could otherwise give a negative precision, and printf takes
    // that as none.
    return static_cast<int>(text.size() < most ? text.size() : most);
}
