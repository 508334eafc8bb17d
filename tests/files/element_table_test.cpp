// The element table: any number of elements, read back bit for bit, in the units it
// states, and refused with the file and line named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>

#include "files/element_table.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

// 40 000 elements (beyond the INT16 count of the array definition file) of random
// single-precision values come back with the same bits.
TEST(ElementTable, RoundTripIsBitForBit) {
  test_support::ScratchDir dir;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
  std::vector<files::ArrayElement> e(40000);
  for (auto& x : e) x = {d(gen), d(gen), d(gen) * 1e-3f, {d(gen) * 1e-7f, -0.0f}};
  files::write_element_table(dir.file("a.csv"), 12.345678f, e);
  ASSERT_TRUE(files::is_element_table(dir.file("a.csv")));
  const files::ElementTable t = files::read_element_table(dir.file("a.csv"));
  EXPECT_EQ(t.frequency_ghz, 12.345678f);
  ASSERT_EQ(t.elements.size(), e.size());
  EXPECT_EQ(std::memcmp(t.elements.data(), e.data(), e.size() * sizeof e[0]), 0);
  const files::ArrayFile f = files::open_element_table(dir.file("a.csv"));
  EXPECT_EQ(f.element_count(), 40000);
  EXPECT_EQ(f.element(40000).x, e.back().x);
}

// Half a wavelength is pi radians; at 3 GHz (lambda 9.993 cm, from 0.2997925 m at 1 GHz)
// 9.993083 cm is one wavelength.
TEST(ElementTable, StatedUnits) {
  test_support::ScratchDir dir;
  for (const auto& [unit, value] : {std::pair{"lambda", 0.5}, std::pair{"cm", 9.99308333 / 2}, std::pair{"mm", 49.9654167}}) {
    std::ofstream(dir.file("u.csv")) << std::setprecision(12) << "# element table 1\n# unit = " << unit
                                     << "\n# frequency_ghz = 3\n# elements = 1\nx,y,z,re,im\n" << value << ",0,0,1,0\n";
    EXPECT_NEAR(files::read_element_table(dir.file("u.csv")).elements[0].x, M_PI, 1e-6) << unit;
  }
}

TEST(ElementTable, RefusalsNameTheFileAndLine) {
  test_support::ScratchDir dir;
  const std::string head = "# element table 1\n# frequency_ghz = 3\n# unit = rad\n# elements = 2\nx,y,z,re,im\n";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"# element list\n", "t.csv, line 1: an element table opens with"},
      {"# element table 1\n# unit = rad\n# elements = 1\nx,y,z,re,im\n0,0,0,1,0\n", "gives no frequency_ghz"},
      {"# element table 1\n# frequency_ghz = 0\n", "line 2: frequency_ghz '0' must be a frequency"},
      {"# element table 1\n# frequency_ghz = 3\n# unit = furlong\n# elements = 1\nx,y,z,re,im\n", "the unit 'furlong'"},
      {"# element table 1\n# frequency_ghz = 3\n# colour = red\n", "line 3: 'colour' is not a heading"},
      {head + "0,0,0,1,0\n", "announces 2 elements; the table holds 1"},
      {head + "0,0,0,1,0\n1,0,0,x,0\n", "line 7: 'x' is not a finite number"},
      {head + "0,0,0,1,0\n1,0,0,1\n", "line 7: '1,0,0,1' must hold five numbers"},
      {head + "0,0,0,1,0\n2e9,0,0,1,0\n", "line 7: the position lies 2e+09 radians out"},
      {"# element table 1\n# frequency_ghz = 3\n# unit = rad\n# elements = 1\nx,y,re,im\n", "line 5: the column line"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.file("t.csv")) << c.text;
    try {
      (void)files::read_element_table(dir.file("t.csv"));
      ADD_FAILURE() << c.text << " was taken";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
