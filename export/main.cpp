/*
 * Hands the command line to run_export and returns its status.
 */
#include "export/command.h"

int main(int argc, char** argv)
{
    return run_export(argc, argv);
}
