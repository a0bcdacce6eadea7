// The entry point of the program.
#include "main/program.h"

int main(int argc, char** argv) {
    return run_program(argc, argv);
}
