#include "Startup.h"

int main(int argc, char** argv) {
    PathmereProgram program(argc, argv);
    if (!program.start(startDeviceAccessHost))
        return 1;
    return program.run();
}
