// vorkan: phased array of rectangular patches.
#include "driver/program.hpp"

int main() { return driver::run_program({"vorkan", "vorkan.out", "vorjun.cur"}); }
