// The six parts of a time as a time filter takes them: asked one by one in
// the time dialog, read as "YYYY-MM-DDTHH:MM:SS" by the --time option.
#ifndef VELDRASK_FILTER_TIME_PARTS_H
#define VELDRASK_FILTER_TIME_PARTS_H

#include <cstdint>
#include <limits>

#include "ingest/log_entry.h"

// One part: its field, the range both readers take, where its digits stand
// in the option's shape and how many (so the option's year is 0..9999
// while the dialog takes any 32-bit year), and the dialog's prompt and its
// refusal of a value out of range or no number.
struct time_part {
    int32_t log_time::*field;
    int32_t lowest;
    int32_t highest;
    int32_t at;
    int32_t digits;
    const char* prompt;
    const char* refusal;
};

// In the order the dialog asks them and the shape writes them.
inline constexpr time_part TIME_PARTS[] = {
    {&log_time::year, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
     4, "Jahr (z.B. 2023): ", "FEHLER: Ungültiges Jahr!"},
    {&log_time::month, 1, 12, 5, 2, "Monat (1-12): ", "FEHLER: Ungültiger Monat!"},
    {&log_time::day, 1, 31, 8, 2, "Tag (1-31): ", "FEHLER: Ungültiger Tag!"},
    {&log_time::hour, 0, 23, 11, 2, "Stunde (0-23): ", "FEHLER: Ungültige Stunde!"},
    {&log_time::minute, 0, 59, 14, 2, "Minute (0-59): ", "FEHLER: Ungültige Minute!"},
    {&log_time::second, 0, 59, 17, 2, "Sekunde (0-59): ", "FEHLER: Ungültige Sekunde!"},
};

#endif
