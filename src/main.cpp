/*
 * Hands the command line to kestul::run and exits with its status.
 */
#include "kestul/run.h"

int main(int argc, char** argv) { return kestul::run(argc, argv); }
