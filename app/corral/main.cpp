/*
 * Runs the program as corral and returns runProgram's result as exit status.
 */
#include "app/Program.h"

int main(int argc, char **argv) {
    return tarnwick::runProgram(argc, argv, "corral");
}
