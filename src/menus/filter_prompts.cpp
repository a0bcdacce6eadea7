// The dialogs that add one filter, one table of texts per kind of filter.
#include "menus/filter_prompts.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console_input.h"
#include "console/terminal_text.h"
#include "filter/address_block.h"
#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "filter/time_parts.h"
#include "ingest/log_entry.h"
#include "ingest/text_field.h"
#include "menus/menu_runner.h"

static constexpr char MSG_TYPE_QUESTION[] = "Filter-Typ wählen:";
static constexpr char MSG_INVALID_TYPE[] = "FEHLER: Ungültiger Filter-Typ!";
static constexpr char MSG_TIME_HEADING[] = "\n=== ZEITRAUM FILTER HINZUFÜGEN ===";
static constexpr char MSG_TIME_START[] = "Startzeit eingeben:";
static constexpr char MSG_TIME_END[] = "\nEndzeit eingeben:";
static constexpr char MSG_TIME_TYPE_QUESTION[] = "\nFilter-Typ wählen:";
static constexpr char MSG_TIME_INCLUDE[] =
    "1. Einschließen (nur Ereignisse IN diesem Zeitraum anzeigen)";
static constexpr char MSG_TIME_EXCLUDE[] =
    "2. Ausschließen (Ereignisse in diesem Zeitraum NICHT anzeigen)";

namespace {

// The type question of a kind whose option texts carry the value read.
template <class Kind, class Value>
void ask_type_with_value(Value value) {
    std::puts(MSG_TYPE_QUESTION);
    std::printf(Kind::include_option, value);
    std::printf(Kind::exclude_option, value);
    std::fputs(MSG_CHOICE_PROMPT, stdout);
}

// A kind whose value is one answer read into the text field `Field`,
// bounded by that field. An empty quoted text, or a value the kind does not
// take (the rest of its line then dropped), is refused with the kind's
// failure text; the input's end leaves the dialog through end_of_input.
template <class Kind, class Filter, auto Field>
struct text_kind {
    using filter = Filter;
    static bool read_value(Filter& filter) {
        std::fputs(Kind::prompt, stdout);
        if (!read_token(filter.*Field, sizeof(filter.*Field))) {
            std::puts(Kind::failure);
            return false;
        }
        if (!Kind::takes(filter.*Field)) {
            clear_input_buffer();
            std::puts(Kind::failure);
            return false;
        }
        return true;
    }
    // Every text is taken, unless the kind says otherwise.
    static bool takes(const char*) { return true; }
    // The value as the terminal is given it: a quoted answer may hold tabs
    // and other control bytes.
    static void ask_type(const Filter& filter) {
        // The typed text is shown escaped, as the panel shows it.
        ask_type_with_value<Kind, const char*>(shown_text(filter.*Field).c_str());
    }
};

// One table of texts per kind: full-list message, prompt, option texts,
// confirmation, and how its value is read.
struct status_kind {
    using filter = status_filter;
    static constexpr filter_category category = filter_category::status;
    static constexpr char full_list[] =
        "FEHLER: Maximale Anzahl Status-Code Filter erreicht (%d)!\n";
    static constexpr char prompt[] = "Status Code eingeben (z.B. 200, 404, 500): ";
    static constexpr char failure[] = "FEHLER: Ungültiger Status Code!";
    static constexpr char include_option[] = "1. Einschließen (nur Status %d anzeigen)\n";
    static constexpr char exclude_option[] = "2. Ausschließen (Status %d NICHT anzeigen)\n";
    static constexpr char confirmation[] = ">Status-Code Filter hinzugefügt. Total: %d\n";

    static bool read_value(status_filter& filter) {
        std::fputs(prompt, stdout);
        int32_t code = read_safe_integer();
        // No number is refused (a typed -1 reads the same); every other code
        // is taken as typed.
        if (code == NO_NUMBER) {
            std::puts(failure);
            return false;
        }
        filter.code = code;
        return true;
    }
    static void ask_type(const status_filter& filter) {
        ask_type_with_value<status_kind, int32_t>(filter.code);
    }
};

struct ip_kind : text_kind<ip_kind, ip_filter, &ip_filter::ip_address> {
    static constexpr filter_category category = filter_category::ip;
    static constexpr char full_list[] = "FEHLER: Maximale Anzahl IP-Filter erreicht (%d)!\n";
    static constexpr char prompt[] = "IP-Adresse eingeben: ";
    static constexpr char failure[] = "FEHLER: Ungültige IP-Adresse!";
    static constexpr char include_option[] = "1. Einschließen (nur IP %s anzeigen)\n";
    static constexpr char exclude_option[] = "2. Ausschließen (IP %s NICHT anzeigen)\n";
    static constexpr char confirmation[] = ">IP-Filter hinzugefügt. Total: %d\n";

    // A value with exactly one '/' must be a block; any other is compared as
    // it stands.
    static bool takes(const char* value) {
        address_block block;
        return !names_block(value) || read_block(value, block);
    }
};

struct user_agent_kind
    : text_kind<user_agent_kind, user_agent_filter, &user_agent_filter::pattern> {
    static constexpr filter_category category = filter_category::user_agent;
    static constexpr char full_list[] =
        "FEHLER: Maximale Anzahl User-Agent Filter erreicht (%d)!\n";
    static constexpr char prompt[] =
        "User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'upti'): ";
    static constexpr char failure[] = "FEHLER: Ungültiger Suchtext!";
    static constexpr char include_option[] =
        "1. Einschließen (nur User-Agents mit '%s' anzeigen)\n";
    static constexpr char exclude_option[] =
        "2. Ausschließen (User-Agents mit '%s' NICHT anzeigen)\n";
    static constexpr char confirmation[] = ">User-Agent Filter hinzugefügt. Total: %d\n";
};

struct method_kind : text_kind<method_kind, method_filter, &method_filter::pattern> {
    static constexpr filter_category category = filter_category::method;
    static constexpr char full_list[] = "FEHLER: Maximale Anzahl Method-Filter erreicht (%d)!\n";
    static constexpr char prompt[] =
        "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', ... Sonderwert 'ATYPICAL'): ";
    static constexpr char failure[] = "FEHLER: Ungültige HTTP-Methode!";
    static constexpr char include_option[] = "1. Einschließen (nur Methode '%s' anzeigen)\n";
    static constexpr char exclude_option[] = "2. Ausschließen (Methode '%s' NICHT anzeigen)\n";
    static constexpr char confirmation[] = ">Method-Filter hinzugefügt. Total: %d\n";
};

struct url_kind : text_kind<url_kind, url_filter, &url_filter::pattern> {
    static constexpr filter_category category = filter_category::url;
    static constexpr char full_list[] = "FEHLER: Maximale Anzahl URL-Filter erreicht (%d)!\n";
    static constexpr char prompt[] = "URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin'): ";
    static constexpr char failure[] = "FEHLER: Ungültiger Suchtext!";
    static constexpr char include_option[] = "1. Einschließen (nur URLs mit '%s' anzeigen)\n";
    static constexpr char exclude_option[] = "2. Ausschließen (URLs mit '%s' NICHT anzeigen)\n";
    static constexpr char confirmation[] = ">URL-Filter hinzugefügt. Total: %d\n";
};

// Asks the six parts; stops at the first refused one, after its message. No
// number is refused at every prompt.
bool read_time(log_time& time) {
    for (const time_part& part : TIME_PARTS) {
        std::fputs(part.prompt, stdout);
        int32_t value = read_safe_integer();
        if (value == NO_NUMBER || value < part.lowest || value > part.highest) {
            std::puts(part.refusal);
            return false;
        }
        time.*part.field = value;
    }
    return true;
}

struct time_kind {
    using filter = time_filter;
    static constexpr filter_category category = filter_category::time;
    static constexpr char full_list[] = "FEHLER: Maximale Anzahl Zeitraum-Filter erreicht (%d)!\n";
    static constexpr char confirmation[] = ">Zeitraum-Filter hinzugefügt. Total: %d\n";

    static bool read_value(time_filter& filter) {
        std::puts(MSG_TIME_HEADING);
        std::puts(MSG_TIME_START);
        if (!read_time(filter.start)) return false;
        std::puts(MSG_TIME_END);
        return read_time(filter.end);
    }
    static void ask_type(const time_filter&) {
        std::puts(MSG_TIME_TYPE_QUESTION);
        std::puts(MSG_TIME_INCLUDE);
        std::puts(MSG_TIME_EXCLUDE);
        std::fputs(MSG_CHOICE_PROMPT, stdout);
    }
};

template <class Kind>
void add_filter_of_kind() {
    // A full list is refused before any prompt.
    if (filter_count(Kind::category) >= MAX_FILTERS_PER_TYPE) {
        std::printf(Kind::full_list, MAX_FILTERS_PER_TYPE);
        return;
    }
    typename Kind::filter filter{};
    // A refused value has written its message already.
    if (!Kind::read_value(filter)) return;
    Kind::ask_type(filter);
    int32_t answer = read_safe_integer();
    if (answer != 1 && answer != 2) {
        std::puts(MSG_INVALID_TYPE);
        return;
    }
    filter.is_exclude = answer == 2 ? 1 : 0;
    // Without memory for its match set the filter is not added, and the
    // exception leaves before the confirmation.
    std::printf(Kind::confirmation, add_filter(filter));
}

}  // namespace

void add_status_filter() {
    add_filter_of_kind<status_kind>();
}
void add_ip_filter() {
    add_filter_of_kind<ip_kind>();
}
void add_time_filter() {
    add_filter_of_kind<time_kind>();
}
void add_user_agent_filter() {
    add_filter_of_kind<user_agent_kind>();
}
void add_method_filter() {
    add_filter_of_kind<method_kind>();
}
void add_url_filter() {
    add_filter_of_kind<url_kind>();
}
