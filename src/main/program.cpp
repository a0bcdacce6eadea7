// The whole run: the command line read for its front end, then the batch
// mode or the dialogue with its banner, loading, main loop and release.
#include "main/program.h"

#include <cstdio>

#include "console/messages.h"
#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "main/batch_run.h"
#include "main/command_line.h"
#include "main/main_menu.h"

namespace {

constexpr char MSG_BANNER[] = "VELDRASK";
constexpr char MSG_NOTHING_LOADED[] =
    "Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.";

// The dialogue: every message on standard output.
int run_dialogue(int argc, char** argv, const char* program) {
    set_message_voice(message_voice::dialogue);
    const command_line line = read_command_line(argc, argv, front_end::dialogue);
    if (line.kind != command_kind::run) return answer_command(line, program);

    std::puts(MSG_BANNER);
    allocate_initial_memory();
    load_log_file(line.path);
    if (total_entries == 0) {
        std::puts(MSG_NOTHING_LOADED);
        cleanup_memory();
        return 1;
    }

    run_main_loop();
    cleanup_memory();
    return 0;
}

}  // namespace

int run_program(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "veldrask";
    if (front_end_of(argc, argv) == front_end::batch) return run_batch(argc, argv, program);
    return run_dialogue(argc, argv, program);
}
