// veskan: phased array of square patches whose edges carry magnetic currents.
#include "driver/program.hpp"

int main() { return driver::run_program({"veskan", "veskan.out", "vesjun.cur"}); }
