// The whole run: the command line read for its front end, then the batch
// mode or the dialogue with its banner, loading, main loop and release.
#include "main/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/messages.h"
#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "main/batch_run.h"
#include "main/command_line.h"
#include "main/help_text.h"
#include "main/main_menu.h"
#include "reports/address_numbers.h"

namespace {

constexpr char MSG_BANNER[] = "VELDRASK";
constexpr char MSG_NO_NULL_DEVICE[] =
    "ERROR: Kann geschlossene Standardkanäle nicht mit /dev/null belegen!\n";
constexpr char MSG_NOTHING_LOADED[] =
    "Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.";

// The dialogue's store holds every record, so each address is numbered as it
// loads and the address ranking counts numbers instead of texts.
constexpr load_observer NUMBER_ADDRESSES = {.record_added = number_address,
                                            .store_moving = settle_address_numbers};

constexpr char NULL_DEVICE[] = "/dev/null";

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later (an export) takes the place of standard
// output. False when one stays closed.
bool open_standard_descriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: the ones below are open.
        const int opened = open(NULL_DEVICE, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) return false;
    }
    return true;
}

// The store and the numbers of its addresses.
void release_store() {
    cleanup_memory();
    forget_address_numbers();
}

// The dialogue: every message on standard output.
int run_dialogue(int argc, char** argv, const char* program) {
    set_message_voice(message_voice::dialogue);
    const command_line line = read_command_line(argc, argv, front_end::dialogue);
    if (line.kind != command_kind::run) return answer_command(line, program);

    std::puts(MSG_BANNER);
    allocate_initial_memory();
    set_load_observer(NUMBER_ADDRESSES);
    set_load_options(line.load);
    load_log_file(line.path);
    if (total_entries == 0) {
        std::puts(MSG_NOTHING_LOADED);
        release_store();
        return 1;
    }

    run_main_loop();
    release_store();
    return 0;
}

}  // namespace

int run_program(int argc, char** argv) {
    if (!open_standard_descriptors()) {
        set_message_voice(message_voice::errors_only);
        report_error(MSG_NO_NULL_DEVICE);
        return 1;
    }
    const char* program = argc > 0 ? argv[0] : "veldrask";
    if (front_end_of(argc, argv) == front_end::batch) return run_batch(argc, argv, program);
    return run_dialogue(argc, argv, program);
}
