// vorkan: phased arrays of rectangular patches.
#include "driver/command_line.hpp"

int main(int argc, char** argv) { return driver::program_main(driver::vorkan(), argc, argv); }
