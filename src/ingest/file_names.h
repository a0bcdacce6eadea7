// The names that mark a directory's access logs.
#ifndef VELDRASK_INGEST_FILE_NAMES_H
#define VELDRASK_INGEST_FILE_NAMES_H

// 1 when the bare file name marks an access log: one of its ".log"s, any
// one, ends the name or is followed by "." and digits only, or by "-" and
// exactly eight digits (a rotation named by its date). Else 0.
int is_log_file(const char* name);

// 1 when the bare file name ends in ".gz" and the name without that ending
// marks an access log (is_log_file): a compressed rotation. Else 0.
int is_gzip_log_file(const char* name);

#endif
