// The texts kept beside the store: copied into large blocks one after the
// other, a very long one into a block of its own, and listed by number.
#include "ingest/long_texts.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 20;
// A text longer than this gets a block of its own, so that the rest of the
// current block is not given up for it.
constexpr std::size_t OWN_BLOCK_ABOVE = BLOCK_SIZE / 4;

struct kept_text {
    const char* data;
    std::size_t size;
};

std::vector<kept_text> texts;
std::vector<char*> blocks;
char* free_space = nullptr;  // the unused end of the last shared block
std::size_t free_left = 0;
std::size_t held_bytes = 0;

// The list keep_long_text appends to on this thread, if any.
thread_local pending_long_texts* captured = nullptr;

// A new block of `size` bytes, listed for release.
char* new_block(std::size_t size) {
    blocks.push_back(nullptr);  // the list grows first, so no block can be lost
    auto* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) {
        blocks.pop_back();
        throw std::bad_alloc();
    }
    blocks.back() = block;
    held_bytes += size;
    return block;
}

// Room for `size` bytes of text that stays where it is until the release.
char* room_for(std::size_t size) {
    if (size > OWN_BLOCK_ABOVE) return new_block(size);
    if (size > free_left) {
        free_space = new_block(BLOCK_SIZE);
        free_left = BLOCK_SIZE;
    }
    char* room = free_space;
    free_space += size;
    free_left -= size;
    return room;
}

std::string_view field_or_kept(const char* field, std::size_t width, bool long_text,
                               uint32_t number) {
    if (long_text && number < texts.size()) return {texts[number].data, texts[number].size};
    return {field, strnlen(field, width)};
}

}  // namespace

uint32_t keep_long_text(std::string_view text) {
    if (captured != nullptr) {
        captured->texts_.emplace_back(text);
        return captured->size() - 1;
    }
    if (texts.size() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    char* room = room_for(text.size() == 0 ? 1 : text.size());
    std::memcpy(room, text.data(), text.size());
    texts.push_back({room, text.size()});
    return static_cast<uint32_t>(texts.size() - 1);
}

pending_long_texts::capture::capture(pending_long_texts& list) {
    captured = &list;
}

pending_long_texts::capture::~capture() {
    captured = nullptr;
}

uint32_t pending_long_texts::keep_in_store(uint32_t from, uint32_t to) const {
    uint32_t first = 0;
    for (uint32_t k = from; k < to; ++k) {
        const uint32_t number = keep_long_text(texts_[k]);
        if (k == from) first = number;
    }
    return first;
}

std::string_view full_url_path(const log_entry& entry) {
    return field_or_kept(entry.url_path, sizeof entry.url_path,
                         (entry.marks & ENTRY_LONG_URL_PATH) != 0, entry.long_url_path);
}

std::string_view full_user_agent(const log_entry& entry) {
    return field_or_kept(entry.user_agent, sizeof entry.user_agent,
                         (entry.marks & ENTRY_LONG_USER_AGENT) != 0, entry.long_user_agent);
}

std::string_view extra_texts_of(const log_entry& entry) {
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0 && entry.long_extra_texts < texts.size()) {
        return {texts[entry.long_extra_texts].data, texts[entry.long_extra_texts].size};
    }
    return {};
}

void release_long_texts() {
    for (char* block : blocks) std::free(block);
    std::vector<char*>().swap(blocks);
    std::vector<kept_text>().swap(texts);
    free_space = nullptr;
    free_left = 0;
    held_bytes = 0;
}

std::size_t long_text_bytes() {
    return held_bytes + texts.capacity() * sizeof(kept_text) + blocks.capacity() * sizeof(char*);
}
