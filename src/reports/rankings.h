#ifndef VELDRASK_REPORTS_RANKINGS_H
#define VELDRASK_REPORTS_RANKINGS_H

#include <cstdint>

inline constexpr int32_t TOP_COUNT = 20;

// Write the TOP_COUNT most frequent client addresses / user agents among the
// passing records, ties ranked by first appearance, and the number of
// distinct values.
void show_top_x_ips();
void show_top_user_agents();

#endif
