// Which records pass the filter set, taken from the match sets of its
// filters: combined with word-wide operations after the evaluation rules
// once per change of the set, its mode or the store, and kept with their
// number until the next change. count_filtered_entries and
// collect_filtered_entries (filter_eval.h) read it.
#ifndef VELDRASK_FILTER_PASSING_SET_H
#define VELDRASK_FILTER_PASSING_SET_H

// Makes room for the combined set of the store as it is now, so that
// combining the sets later takes no memory. Throws std::bad_alloc when no
// memory is left; nothing changed then.
void reserve_passing_set();

// Frees the combined set's memory.
void release_passing_set();

#endif
