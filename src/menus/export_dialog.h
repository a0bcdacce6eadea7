// The export dialogs: the file name asked, then the export written.
#ifndef VELDRASK_MENUS_EXPORT_DIALOG_H
#define VELDRASK_MENUS_EXPORT_DIALOG_H

// Asks for a file name, writes every passing record as one CSV row for the
// timeline import into "<name>.csv", and reports the outcome. Leaves
// through end_of_input, with no file touched, when the input has ended.
void export_filtered_entries();

// The same with every field of each record as one JSON object a line, into
// "<name>.jsonl".
void export_all_fields();

#endif
