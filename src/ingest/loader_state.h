#ifndef VELDRASK_INGEST_LOADER_STATE_H
#define VELDRASK_INGEST_LOADER_STATE_H

// The settings of the loads, shared by the loader's units: written only by
// the setters of log_loader.h, read by the choice of files (log_loader) and
// the line walk (file_lines).

#include "ingest/load_settings.h"

extern streaming_load loader_streaming;
extern load_options loader_options;
extern load_observer loader_observer;

#endif
