/*
 * Hands the command line to run_dbscribe and returns its status.
 */
#include "driver/run.h"

int main(int argc, char** argv)
{
    return run_dbscribe(argc, argv);
}
