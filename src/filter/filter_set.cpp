#include "filter/filter_set.h"

#include <cstddef>
#include <cstring>

filter_set filters;

namespace {

// Raised by every operation that changes the set; evaluators compare it
// with the value they prepared for.
uint64_t set_version = 0;

void note_change() {
    ++set_version;
}

// Copies a zero-terminated text into a field of `size` bytes (size >= 1),
// cut to size - 1 bytes and always terminated.
void copy_text(char* dest, const char* src, std::size_t size) {
    const std::size_t length = strnlen(src, size - 1);
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

// Stores `filter` at position `count` of `list` with `store`, which copies
// the category's value; a full list is left as it is.
template <class Filter, class Store>
int32_t append_to(Filter (&list)[MAX_FILTERS_PER_TYPE], int32_t& count, const Filter& filter,
                  Store store) {
    // The dialogs refuse a full list before they ask for a value.
    if (count < 0 || count >= MAX_FILTERS_PER_TYPE) return count;
    Filter& slot = list[count];
    store(slot, filter);
    slot.is_exclude = filter.is_exclude != 0 ? 1 : 0;
    ++count;
    note_change();
    return count;
}

// Closes the gap at `position`, keeping the order of the others; a position
// outside the list changes nothing.
template <class Filter>
void remove_from(Filter (&list)[MAX_FILTERS_PER_TYPE], int32_t& count, int32_t position) {
    if (position < 0 || position >= count) return;
    for (int32_t i = position; i + 1 < count; ++i) list[i] = list[i + 1];
    --count;
    note_change();
}

}  // namespace

int32_t append_filter(const status_filter& filter) {
    return append_to(filters.status_filters, filters.status_count, filter,
                     [](status_filter& slot, const status_filter& from) { slot.code = from.code; });
}

int32_t append_filter(const method_filter& filter) {
    return append_to(filters.method_filters, filters.method_count, filter,
                     [](method_filter& slot, const method_filter& from) {
                         copy_text(slot.pattern, from.pattern, sizeof slot.pattern);
                     });
}

int32_t append_filter(const ip_filter& filter) {
    return append_to(filters.ip_filters, filters.ip_count, filter,
                     [](ip_filter& slot, const ip_filter& from) {
                         copy_text(slot.ip_address, from.ip_address, sizeof slot.ip_address);
                     });
}

int32_t append_filter(const time_filter& filter) {
    return append_to(filters.time_filters, filters.time_count, filter,
                     [](time_filter& slot, const time_filter& from) {
                         slot.start = from.start;
                         slot.end = from.end;
                     });
}

int32_t append_filter(const user_agent_filter& filter) {
    return append_to(filters.user_agent_filters, filters.user_agent_count, filter,
                     [](user_agent_filter& slot, const user_agent_filter& from) {
                         copy_text(slot.pattern, from.pattern, sizeof slot.pattern);
                     });
}

int32_t append_filter(const url_filter& filter) {
    return append_to(filters.url_filters, filters.url_count, filter,
                     [](url_filter& slot, const url_filter& from) {
                         copy_text(slot.pattern, from.pattern, sizeof slot.pattern);
                     });
}

void remove_filter_at(filter_category category, int32_t position) {
    switch (category) {
        case filter_category::status:
            remove_from(filters.status_filters, filters.status_count, position);
            break;
        case filter_category::method:
            remove_from(filters.method_filters, filters.method_count, position);
            break;
        case filter_category::ip:
            remove_from(filters.ip_filters, filters.ip_count, position);
            break;
        case filter_category::time:
            remove_from(filters.time_filters, filters.time_count, position);
            break;
        case filter_category::user_agent:
            remove_from(filters.user_agent_filters, filters.user_agent_count, position);
            break;
        case filter_category::url:
            remove_from(filters.url_filters, filters.url_count, position);
            break;
    }
}

void reset_filters() {
    filters.status_count = 0;
    filters.method_count = 0;
    filters.ip_count = 0;
    filters.time_count = 0;
    filters.user_agent_count = 0;
    filters.url_count = 0;
    filters.mode = FILTER_MODE_AND;
    note_change();
}

void set_filter_mode(int32_t mode) {
    filters.mode = mode == FILTER_MODE_OR ? FILTER_MODE_OR : FILTER_MODE_AND;
    note_change();
}

int32_t filter_count(filter_category category) {
    switch (category) {
        case filter_category::status:
            return filters.status_count;
        case filter_category::method:
            return filters.method_count;
        case filter_category::ip:
            return filters.ip_count;
        case filter_category::time:
            return filters.time_count;
        case filter_category::user_agent:
            return filters.user_agent_count;
        case filter_category::url:
            return filters.url_count;
    }
    return 0;
}

int32_t total_filter_count() {
    return filters.status_count + filters.method_count + filters.ip_count + filters.time_count +
           filters.user_agent_count + filters.url_count;
}

uint64_t filter_set_version() {
    return set_version;
}
