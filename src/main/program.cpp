// The whole run: arguments and usage, banner, loading, main loop, release.
#include "main/program.h"

#include <cstdio>
#include <cstring>

#include "ingest/log_loader.h"
#include "ingest/log_store.h"
#include "main/main_menu.h"

namespace {

constexpr char MSG_NOTHING_LOADED[] =
    "Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.";

void print_usage(const char* program) {
    std::printf("Verwendung: %s <nginx-log-datei-oder-verzeichnis>\n", program);
    std::puts("Unterstützte Formate: .log Dateien, sowie für rotierte Logs: .log.1 etc.");
    std::puts("Beispiele:");
    std::printf("  %s /var/log/nginx/access.log     (einzelne .log Datei)\n", program);
    std::printf("  %s /var/log/nginx/               (Verzeichnis mit .log Dateien)\n", program);
    std::puts("\nRotierte nginx-Logs (.gz-Archive) müssen manuell dekomprimiert werden:");
    std::puts("  1. Dekomprimieren: gunzip /var/log/nginx/*.gz");
    std::printf("  2. Dann ausführen: %s /var/log/nginx/\n", program);
}

bool asks_for_help(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace

int run_program(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "veldrask";
    if (argc != 2) {
        print_usage(program);
        return 1;
    }
    if (asks_for_help(argv[1])) {
        print_usage(program);
        return 0;
    }

    std::puts("VELDRASK");
    allocate_initial_memory();
    load_log_file(argv[1]);
    if (total_entries == 0) {
        std::puts(MSG_NOTHING_LOADED);
        cleanup_memory();
        return 1;
    }

    run_main_loop();
    cleanup_memory();
    return 0;
}
