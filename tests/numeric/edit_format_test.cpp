// Formatted output against the strings the classic runtime prints (checked with gfortran).
#include "numeric/edit_format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using numeric::Chars;
using numeric::edit;
using numeric::list_directed;

// The expected text is the field alone, blanks included; the test body appends the line end, so a
// row must not carry one.
struct RealCase {
  const char* layout;
  float value;
  const char* expected;
};

class RealField : public ::testing::TestWithParam<RealCase> {};

// Both tables below run through this one comparison. It holds only for layouts that end their
// line, so a layout with $ cannot be a row here.
TEST_P(RealField, PrintsAsTheClassicRuntime) {
  const RealCase& c = GetParam();
  EXPECT_EQ(edit(c.layout, c.value), std::string(c.expected) + "\n") << c.layout << " of " << c.value;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The stored REAL decides the rounding, not the decimal literal: 0.125 is exactly halfway between
// 0.12 and 0.13 and goes to the even 0.12, while 0.35f is stored as about 0.34999999 and gives
// 0.3. Infinity is spelled out only where it fits, 8 places or 9 with a minus sign; narrower
// fields fall back to Inf, and below 3 places to asterisks.
INSTANTIATE_TEST_SUITE_P(
    Fixed, RealField,
    ::testing::Values(
        // exact binary tie rounds to even; values just below a tie round down
        RealCase{"(F5.2)", 0.125f, " 0.12"}, RealCase{"(F7.2)", 2.675f, "   2.67"},
        RealCase{"(F5.1)", 0.25f, "  0.2"}, RealCase{"(F5.1)", 0.35f, "  0.3"},
        RealCase{"(F5.0)", 2.5f, "   2."}, RealCase{"(F5.0)", 3.5f, "   4."},
        // negative values that round to zero keep their sign, and so does -0.0
        RealCase{"(F5.2)", -0.001f, "-0.00"}, RealCase{"(F5.2)", -0.0f, "-0.00"},
        RealCase{"(F6.1)", -0.04f, "  -0.0"},
        // the 0 before the point only where there is room
        RealCase{"(F4.2)", 0.5f, "0.50"}, RealCase{"(F3.2)", 0.5f, ".50"}, RealCase{"(F4.2)", -0.5f, "-.50"},
        RealCase{"(F3.2)", -0.5f, "***"}, RealCase{"(F2.0)", 0.4f, "0."}, RealCase{"(F1.0)", 0.4f, "*"},
        // overflow fills the field with asterisks
        RealCase{"(F7.2)", 99999.99f, "*******"}, RealCase{"(F12.5)", -1234567.0f, "************"},
        RealCase{"(F8.4)", 1.05f, "  1.0500"}, RealCase{"(F9.4)", 10.0f, "  10.0000"},
        RealCase{"(F12.5)", 100.00001f, "   100.00001"},
        // infinities and NaN
        RealCase{"(F7.2)", kInf, "    Inf"}, RealCase{"(F8.2)", kInf, "Infinity"},
        RealCase{"(F9.2)", -kInf, "-Infinity"}, RealCase{"(F8.2)", -kInf, "    -Inf"},
        RealCase{"(F3.2)", kInf, "Inf"}, RealCase{"(F2.2)", kInf, "**"}, RealCase{"(F7.2)", kNaN, "    NaN"},
        RealCase{"(F2.2)", kNaN, "**"}));

// The scale factor moves the point and adjusts the exponent to match: 123.456 with d = 4 is
// 0.1235E+03 unscaled, 1.2346E+02 under 1P, 12.346E+01 under 2P and 0.0123E+04 under -1P. Rounding
// can carry into the exponent, as 9.99995E+05 becomes 1.0000E+06. The unscaled form may drop its
// leading 0 to fit 9 places, but the digit before the point under 1P is significant, so that field
// overflows instead.
INSTANTIATE_TEST_SUITE_P(
    Exponent, RealField,
    ::testing::Values(RealCase{"(1PE12.4)", 123.456f, "  1.2346E+02"}, RealCase{"(E12.4)", 123.456f, "  0.1235E+03"},
                      RealCase{"(E10.4)", 123.456f, "0.1235E+03"}, RealCase{"(E9.4)", 123.456f, ".1235E+03"},
                      RealCase{"(1PE9.4)", 123.456f, "*********"}, RealCase{"(1PE10.4)", -123.456f, "**********"},
                      RealCase{"(1PE13.4)", -90.0f, "  -9.0000E+01"}, RealCase{"(1PE13.4)", 9.99995e5f, "   1.0000E+06"},
                      RealCase{"(1PE12.4)", -1.0e-5f, " -1.0000E-05"}, RealCase{"(1PE12.4)", 0.0f, "  0.0000E+00"},
                      RealCase{"(E12.4)", -0.0f, " -0.0000E+00"}, RealCase{"(1PE12.4)", 1.0e-40f, "  9.9999E-41"},
                      RealCase{"(1PE12.4)", 3.0e38f, "  3.0000E+38"}, RealCase{"(1PE8.1)", 9.96f, " 1.0E+01"},
                      RealCase{"(2PE12.4)", 123.456f, "  12.346E+01"}, RealCase{"(-1PE12.4)", 123.456f, "  0.0123E+04"},
                      RealCase{"(1PE12.4)", kInf, "    Infinity"}, RealCase{"(1PE12.4)", kNaN, "         NaN"}));

TEST(EditFormat, IntegersTextsAndBlanks) {
  EXPECT_EQ(edit("(I4)", 12345), "****\n");
  EXPECT_EQ(edit("(I4)", -123), "-123\n");
  EXPECT_EQ(edit("(I1)", -1), "*\n");
  EXPECT_EQ(edit("(I0)", -17), "-17\n");
  EXPECT_EQ(edit("(A2)", "abcdef"), "ab\n");
  // A text shorter than its field is set to the right; a longer one, as above, keeps its leftmost
  // characters.
  EXPECT_EQ(edit("(A4)", "cm"), "  cm\n");
  // blanks at the end of a line are not written; blanks before a later item are
  EXPECT_EQ(edit("(3X,A5,2X)", "abc"), "     abc\n");
  EXPECT_EQ(edit("(2(I3,1X),'|')", 1, 2), "  1   2 |\n");
  // The empty literal adds nothing, and $ leaves the line open without a line end.
  EXPECT_EQ(edit("(1X,A1,'',$)", "/"), " /");
}

TEST(EditFormat, WholeReportLines) {
  // 1P stays in force for later descriptors until 0P cancels it; without the 0P, F7.2 would show
  // -3.0103 as -30.10.
  EXPECT_EQ(edit("(I4,1P,E12.4,E12.4,3X,0P,F7.2,F8.2)", 1, 0.70710678f, -0.70710678f, -3.0103f, 45.0f),
            "   1  7.0711E-01 -7.0711E-01     -3.01   45.00\n");
  EXPECT_EQ(edit("(F8.2,F8.2,F9.2,F9.2)", -90.0f, 0.0f, -240.0f, 0.0f), "  -90.00    0.00  -240.00     0.00\n");
  EXPECT_EQ(edit("('SI',F6.3,',',F6.3,';')", 0.19f, 0.25f), "SI 0.190, 0.250;\n");
  // Each slash ends a line, so the leading one gives an empty first line and the closing one an
  // extra line end.
  EXPECT_EQ(edit("(/,' Array: ',A40,/,' Number of elements: ',I4,' File Frequency (GHz): ',F9.4,/)",
                 "x.znt                                   ", 64, 10.0f),
            "\n Array: x.znt                                   \n Number of elements:   64 File Frequency (GHz):   "
            "10.0000\n\n");
  EXPECT_EQ(edit("(' Enter units: 1 in., 2 ft., 3 cm, 4 m ',$)"), " Enter units: 1 in., 2 ft., 3 cm, 4 m ");
  EXPECT_EQ(edit("('PU;PA',I6,',',I6,';')", 1016, 1016), "PU;PA  1016,  1016;\n");
  EXPECT_EQ(edit("(' don''t')"), " don't\n");
  EXPECT_EQ(edit("(1P,E12.4,0P,F7.2)", 123.456f, 1.5f), "  1.2346E+02   1.50\n");
}

TEST(EditFormat, WritingStopsAtTheFirstDescriptorWithoutAValue) {
  // Chars supplies one value per character: three A1 fields are filled and the fourth ends the
  // output.
  EXPECT_EQ(edit("('LB',76A1)", Chars{"abc"}), "LBabc\n");
  EXPECT_EQ(edit("('LB',76A1)"), "LB\n");
  // A literal needs no value, so the semicolon is still written after the last one is used.
  EXPECT_EQ(edit("(A1,';')", "\x03"), "\x03;\n");
  // Blanks that come from values are kept, unlike trailing blanks made by X.
  EXPECT_EQ(edit("(20A1)", Chars{"yes                 "}), "yes                 \n");
}

TEST(EditFormat, ValuesLeftOverStartANewLine) {
  EXPECT_EQ(edit("(I3)", 1, 2, 3), "  1\n  2\n  3\n");
  EXPECT_EQ(edit("(A,I2)", "a", 1, "b", 2), "a 1\nb 2\n");
  // Leftover values restart at the last parenthesised group with its repeat count, not at the
  // start of the layout, so the x is not written again.
  EXPECT_EQ(edit("('x',2(I2))", 1, 2, 3, 4), "x 1 2\n 3 4\n");
}

// A value of the wrong kind or a malformed layout throws, whereas a value merely too wide prints
// asterisks.
TEST(EditFormat, FaultsOfTheProgramAreReported) {
  EXPECT_THROW(edit("(I4)", 1.5f), std::logic_error);
  EXPECT_THROW(edit("(F7.2)", 3), std::logic_error);
  EXPECT_THROW(edit("(Q4)", 3), std::logic_error);
  EXPECT_THROW(edit("('open", 3), std::logic_error);
}

TEST(ListDirected, OneBlankThenTheValues) {
  EXPECT_EQ(list_directed(2, 7), " 2 7\n");
  // A REAL is written with just the digits that identify it, so 1.2f shows as 1.2, and a whole one
  // keeps .0 to differ from an integer.
  EXPECT_EQ(list_directed(1.2f, 10.0f, 3), " 1.2 10.0 3\n");
  EXPECT_EQ(list_directed(-2.5e-7f), " -2.5e-07\n");
  EXPECT_EQ(list_directed("DI0.,1."), " DI0.,1.\n");
  EXPECT_EQ(list_directed("\x03"), " \x03\n");
}

}  // namespace
