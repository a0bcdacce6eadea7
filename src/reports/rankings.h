#ifndef VELDRASK_REPORTS_RANKINGS_H
#define VELDRASK_REPORTS_RANKINGS_H

#include <cstdint>

inline constexpr int32_t TOP_COUNT = 20;

// Write the TOP_COUNT most frequent client addresses / user agents / whole
// URL paths among the passing records, ties ranked by first appearance, and
// the number of distinct values.
void show_top_x_ips();
void show_top_user_agents();
void show_top_url_paths();

class value_tally;
enum class tally_slots;

// The field a ranking counts.
enum class ranked_field { ip_address, user_agent, url_path };

// The slots a tally of the field counts in fastest (value_tally.h).
tally_slots tally_slots_for(ranked_field field);

// The parts of a ranking, for one counted over several passes: the field of
// every passing record of the store counted into `tally` (whose counting is
// done with each call, so the store may change afterwards); and the ranking
// written from it, which ends its counting.
void tally_passing_entries(value_tally& tally, ranked_field field);
void print_ranking(value_tally& tally, ranked_field field);

#endif
