// Process entry.
#include "shell/run.h"

int main(int argc, char** argv) {
    shell::run(argc, argv);
}
