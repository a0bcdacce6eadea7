// The word for the combination mode of the inclusion filters.
#ifndef VELDRASK_MENUS_MODE_NAME_H
#define VELDRASK_MENUS_MODE_NAME_H

#include <cstdint>

#include "filter/filter_set.h"

// "KATEGORIE" for FILTER_MODE_CATEGORY, "AND" for FILTER_MODE_AND, "OR" for
// any other mode: the word the panel's mode line and the mode dialog use.
inline const char* mode_name(int32_t mode) {
    if (mode == FILTER_MODE_CATEGORY) return "KATEGORIE";
    return mode == FILTER_MODE_AND ? "AND" : "OR";
}

// The word that joins the inclusions of one category in the panel's
// expressions: "AND" in AND mode, "OR" in the others.
inline const char* inclusion_joint(int32_t mode) {
    return mode == FILTER_MODE_AND ? "AND" : "OR";
}

#endif
