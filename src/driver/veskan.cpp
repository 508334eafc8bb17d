// veskan: phased arrays of square patches whose four edges carry magnetic currents.
#include "driver/command_line.hpp"

int main(int argc, char** argv) { return driver::program_main(driver::veskan(), argc, argv); }
