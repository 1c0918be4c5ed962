// main.cpp — the program's entry point: the run, from the options to the totals.
#include "driver/driver.h"

int main(int argc, char **argv)
{
    return tlg::Run_Program(argc, argv);
}
