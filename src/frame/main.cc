/*
 * Hands the command line to VdxMain, which ends the process itself.
 */
#include "frame/run_sequence.h"

int main(int argc, char** argv) { vdx::VdxMain(argc, argv); }
