// The word for the combination mode of the inclusion filters.
#ifndef VELDRASK_MENUS_MODE_NAME_H
#define VELDRASK_MENUS_MODE_NAME_H

#include <cstdint>

#include "filter/filter_set.h"

// "AND" for FILTER_MODE_AND, "OR" for any other mode: the word the panel's
// expressions, its mode line and the mode dialog use.
inline const char* mode_name(int32_t mode) {
    return mode == FILTER_MODE_AND ? "AND" : "OR";
}

#endif
