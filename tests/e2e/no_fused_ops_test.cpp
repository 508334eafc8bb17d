// The programs compute in single precision in a fixed order of operations; a fused
// multiply-add rounds once where the programs round twice and changes the last bits.
// The compiler may bring them in behind the build flags (for example when a function is
// built for a processor that has them), so the machine code of both programs is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/run_program.hpp"

namespace {

TEST(MachineCode, HasNoFusedMultiplyAdds) {
  if (std::system("command -v objdump > /dev/null 2>&1") != 0) GTEST_SKIP() << "objdump is not installed";
  for (const char* program : {"veskan", "vorkan"}) {
    const std::string command = "objdump -d --no-show-raw-insn '" + e2e::program_path(program) +
                                "' | grep -cE '\\svfn?m(add|sub)(sub|add)?[0-9]{3}'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::atoi(std::string(buf, n).c_str()), 0) << program << " contains fused multiply-add instructions";
  }
}

}  // namespace
