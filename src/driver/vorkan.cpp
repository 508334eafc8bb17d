// vorkan: phased arrays of rectangular patches.
#include "driver/program.hpp"

int main() { return driver::run_program(driver::vorkan()); }
