// veskan: phased arrays of square patches whose four edges carry magnetic currents.
#include "driver/program.hpp"

int main() { return driver::run_program(driver::veskan()); }
