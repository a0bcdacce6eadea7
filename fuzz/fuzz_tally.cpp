// The rankings' tally on arbitrary texts in fields of every size, in either
// slots and by every way in: its counts, texts and order of first
// appearance must equal a plain map's, and one tally reset from input to
// input must count each as a new one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "reports/value_tally.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

struct reference_value {
    int32_t count;
    uint64_t first_seen;
};

class reference_tally {
   public:
    void add(const char* field, std::size_t capacity) {
        const std::string text(field, strnlen(field, capacity));
        auto [at, is_new] = values_.try_emplace(text, reference_value{0, values_.size()});
        ++at->second.count;
    }
    const std::map<std::string, reference_value>& values() const { return values_; }

   private:
    std::map<std::string, reference_value> values_;
};

// Reads the input front to back; past its end every byte is 0.
class input_reader {
   public:
    input_reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string bytes(std::size_t count) {
        std::string taken;
        while (taken.size() < count && !done()) taken += static_cast<char>(byte());
        return taken;
    }

   private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The sizes of the fields the tally reads: as long as the text, one byte
// more, the address field and the user-agent field.
std::size_t capacity_for(uint8_t mode, std::size_t length) {
    switch (mode % 4) {
        case 0:
            return length;
        case 1:
            return length + 1;
        case 2:
            return 50;
        default:
            return 256;
    }
}

}  // namespace

// Adds the field's text as the rankings add a record's text field: measured
// by the tally, or, when it fills the field, with its length.
void add_as_a_ranking(value_tally& tally, const char* field, std::size_t capacity) {
    if (!tally.add_unless_full(field, capacity))
        tally.add_text(field, strnlen(field, capacity), capacity);
}

// The first byte gives the adds expected and, in its lowest bit, the slots.
// Each step then: a control byte, a length byte and that many text bytes
// (which may hold zero bytes: the text ends at the first). The control
// chooses the field's size, how the text is added, the filler after the
// text, and whether the text is added once or as many numbered variants, so
// that the tables grow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static value_tally tally;
    input_reader input(data, size);
    const uint8_t first = input.byte();
    tally.reset(std::size_t{first} << 8,
                (first & 1) != 0 ? tally_slots::wide : tally_slots::narrow);
    reference_tally reference;
    std::vector<std::vector<char>> fields;  // kept until the values are read
    while (!input.done()) {
        const uint8_t control = input.byte();
        const std::string text = input.bytes(input.byte());
        const int variants = (control & 0x80) != 0 ? 1 + (control & 0x70) * 64 : 1;
        for (int variant = 0; variant < variants; ++variant) {
            const std::string added = variants == 1 ? text : text + std::to_string(variant);
            const std::size_t capacity = capacity_for(control, added.size());
            if (capacity < added.size()) continue;
            // One byte beyond the field, never read, so that an empty
            // field still has an address.
            std::vector<char> field(capacity + 1, (control & 0x08) != 0 ? 'f' : '\0');
            std::copy(added.begin(), added.end(), field.begin());
            if (added.size() < capacity) field[added.size()] = '\0';
            if ((control & 0x04) != 0) {
                add_as_a_ranking(tally, field.data(), capacity);
            } else {
                tally.add(field.data(), capacity);
            }
            reference.add(field.data(), capacity);
            fields.push_back(std::move(field));
        }
    }
    const auto values = tally.values();
    require(values.size() == reference.values().size());
    std::vector<bool> seen(values.size(), false);
    for (const tally_value& value : values) {
        const auto found = reference.values().find(value.text);
        require(found != reference.values().end());
        require(value.count == found->second.count);
        require(value.first_seen == found->second.first_seen);
        require(!seen[value.first_seen]);
        seen[value.first_seen] = true;
    }
    return 0;
}
