// The whole run: arguments and usage, the batch mode or the dialogue with its banner,
// loading, main loop and release.
#include "main/program.h"

#include <cstdio>
#include <cstring>

#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "main/batch_options.h"
#include "main/batch_run.h"
#include "main/main_menu.h"
#include "reports/address_numbers.h"
#include "veldrask_version.h"

namespace {

constexpr char MSG_NOTHING_LOADED[] =
    "Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.";

// The dialogue's store holds every record, so each address is numbered as it
// loads and the address ranking counts numbers instead of texts.
constexpr load_observer NUMBER_ADDRESSES = {.record_added = number_address,
                                            .store_moving = settle_address_numbers};

void print_usage(const char* program) {
    std::printf("Verwendung: %s <nginx-log-datei-oder-verzeichnis>\n", program);
    std::puts("Unterstützte Formate: .log Dateien, sowie für rotierte Logs: .log.1 etc.");
    std::puts("Optionen:");
    std::puts("  -h, --help       diese Hilfe anzeigen");
    std::puts("  -V, --version    Versionsnummer anzeigen");
    std::puts("Beispiele:");
    std::printf("  %s /var/log/nginx/access.log     (einzelne .log Datei)\n", program);
    std::printf("  %s /var/log/nginx/               (Verzeichnis mit .log Dateien)\n", program);
    std::puts("\nRotierte nginx-Logs (.gz-Archive) müssen manuell dekomprimiert werden:");
    std::puts("  1. Dekomprimieren: gunzip /var/log/nginx/*.gz");
    std::printf("  2. Dann ausführen: %s /var/log/nginx/\n", program);
}

void print_version() {
    std::printf("veldrask %s\n", VELDRASK_VERSION);
}

// A command line with options: the batch mode, or its help or version.
int run_batch_command_line(int argc, char** argv, const char* program) {
    batch_request request;
    switch (read_batch_options(argc, argv, request)) {
        case batch_command::help:
            print_usage(program);
            print_batch_help(program);
            return 0;
        case batch_command::version:
            print_version();
            return 0;
        case batch_command::usage_error:
            return 2;
        case batch_command::run:
            break;
    }
    return run_batch(request);
}

// The store and the numbers of its addresses.
void release_store() {
    cleanup_memory();
    forget_address_numbers();
}

// Whether the argument is the option in its long or its short form; any
// other text, "./--help" included, is a path.
bool is_option(const char* argument, const char* long_form, const char* short_form) {
    return std::strcmp(argument, long_form) == 0 || std::strcmp(argument, short_form) == 0;
}

}  // namespace

int run_program(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "veldrask";
    if (is_batch_command_line(argc, argv)) return run_batch_command_line(argc, argv, program);
    if (argc != 2) {
        print_usage(program);
        return 1;
    }
    if (is_option(argv[1], "--help", "-h")) {
        print_usage(program);
        print_batch_help(program);
        return 0;
    }
    if (is_option(argv[1], "--version", "-V")) {
        print_version();
        return 0;
    }

    std::puts("VELDRASK");
    allocate_initial_memory();
    set_load_observer(NUMBER_ADDRESSES);
    load_log_file(argv[1]);
    if (total_entries == 0) {
        std::puts(MSG_NOTHING_LOADED);
        release_store();
        return 1;
    }

    run_main_loop();
    release_store();
    return 0;
}
