// Results as tables: a Table's columns and rows, the one CSV writer over it, and the
// figure tables written from it, checked against text written out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "study/csv_table.hpp"
#include "study/figure_tables.hpp"
#include "study/table.hpp"

namespace {

TEST(Table, EveryColumnTypeIsWrittenAsTheTablesSpellIt) {
  study::Table t("two rows of every kind");
  t.add<int>("n") = {1, -2};
  t.add<float>("level_db", "dB") = {0.5f, -std::numeric_limits<float>::infinity()};
  t.add<double>("x") = {0.1, std::nan("")};
  t.add<double>("whole") = {3.0, -1e300};
  t.add<std::string>("name") = {"plain", "a, \"b\""};
  ASSERT_EQ(t.rows(), 2u);
  EXPECT_EQ(t.columns()[1].unit, "dB");
  // By hand: the opening, the header, then ints in decimal, floats and doubles as the
  // shortest text that reads back (a whole number with its ".0", NaN empty, -Infinity
  // spelled out), text quoted when it holds a comma or a quote.
  EXPECT_EQ(study::csv::table_text(t, "prog", "src", 3, 2, true),
            "# prog src: two rows of every kind\n"
            "# 3 elements, 2 scan directions, coupled\n"
            "n,level_db,x,whole,name\n"
            "1,0.5,0.1,3.0,plain\n"
            "-2,-Infinity,,-1e+300,\"a, \"\"b\"\"\"\n");
}

TEST(Table, ColumnsOfDifferentLengthsAreRefused) {
  study::Table t("uneven");
  t.add<int>("a") = {1, 2};
  t.add<float>("b") = {1.0f};
  EXPECT_THROW((void)t.rows(), std::logic_error);
  EXPECT_THROW((void)study::csv::table_text(t, "p", "s", 1, 1, false), std::logic_error);
}

TEST(FigureTables, TheReflectionSummaryHasTheDirectionThenItsFiguresAndTheWorstVswr) {
  const std::vector<study::ScanDirection> dirs = {{0.0f, 0.0f}, {30.0f, 90.0f}};
  const array::ReflectionSummary s[] = {{0.5f, 3, 0.25f, 0.375f}, {0.2f, 1, 0.1f, 0.15f}};
  const study::Table t = study::reflection_summary_table("summary", dirs, s);
  // VSWR = (1 + |Gamma|) / (1 - |Gamma|): 3 for 0.5, 1.5 for 0.2.
  EXPECT_EQ(study::csv::table_text(t, "p", "a.znt", 9, 2, true),
            "# p a.znt: summary\n# 9 elements, 2 scan directions, coupled\n"
            "direction,scan_theta_deg,scan_phi_deg,worst_abs_gamma,worst_element,centre_abs_gamma,"
            "average_abs_gamma,worst_vswr\n"
            "1,0.0,0.0,0.5,3,0.25,0.375,3.0\n"
            "2,30.0,90.0,0.2,1,0.1,0.15,1.5\n");
}

TEST(FigureTables, MonteCarloTrialsAreNumberedFromZeroUnderTheirDirection) {
  study::MonteCarlo m;
  m.trials = 2;
  array::MonteCarloResult r;
  r.trials = {{-13.25, 20.5, 0.75f, 19.25}, {-12.5, 20.25, 0.5f, 17.25}};
  const study::Table t = study::monte_carlo_trials_table(m, 1, {10.0f, 45.0f}, r);
  ASSERT_EQ(t.rows(), 2u);
  const std::string text = study::csv::table_text(t, "p", "s", 4, 2, false);
  EXPECT_NE(text.find("\ndirection,scan_theta_deg,scan_phi_deg,trial,peak_sidelobe_db,directivity_dbi,"
                      "coupled_efficiency,realized_gain_dbi\n2,10.0,45.0,0,-13.25,20.5,0.75,19.25\n2,10.0,45.0,1,-12.5,20.25,0.5,17.25\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(t.columns()[4].unit, "dB");
  EXPECT_EQ(t.columns()[5].unit, "dBi");
  EXPECT_EQ(t.columns()[6].unit, "");
}

TEST(FigureTables, BeamFiguresGiveOneRowPerDirectionWithTheNamedColumns) {
  array::BeamFigures f;
  f.directivity = 100.0;
  f.directivity_db = 20.0;
  f.efficiency = 0.5f;
  const std::vector<study::ScanDirection> dirs = {{0.0f, 0.0f}};
  const array::BeamFigures figures[] = {f};
  const study::Table t = study::beam_figures_table(dirs, figures);
  ASSERT_EQ(t.rows(), 1u);
  ASSERT_EQ(t.columns().size(), 3 + study::kBeamFigureColumns.size());
  EXPECT_EQ(t.columns()[3].name, "directivity");
  EXPECT_EQ(std::get<std::vector<float>>(t.columns()[4].values)[0], 20.0f);
  EXPECT_EQ(t.columns()[4].unit, "dBi");
  EXPECT_EQ(std::get<std::vector<float>>(t.columns()[5].values)[0], 0.5f);
}

TEST(Table, TheArrayIsTheMarkedColumnsRowByRowAndATableWithoutRowsKeepsItsOpening) {
  // The array of a table (its .npy rows): the columns marked for it, in their order, whole
  // numbers as floats, text never; without_rows keeps the words, header and array.
  study::Table t("marked");
  t.add<int>("direction") = {1, 2};
  t.add_array<float>("a") = {0.5f, 1.5f};
  t.add<std::string>("name") = {"x", "y"};
  t.add_array<int>("n") = {3, -4};
  EXPECT_EQ(t.array_width(), 2u);
  EXPECT_EQ(t.array_values(), (std::vector<float>{0.5f, 3.0f, 1.5f, -4.0f}));
  const study::Table empty = t.without_rows();
  EXPECT_EQ(empty.rows(), 0u);
  EXPECT_EQ(empty.header(), "direction,a,name,n");
  EXPECT_EQ(empty.array_width(), 2u);
  EXPECT_TRUE(empty.array_values().empty());
}

TEST(ResultTables, CurrentsAndReflectionRowsAreTheirValuesAndTheirArrayTheComplexValues) {
  // Two elements at scan (20, 45): the currents' row by hand (whole floats with their
  // ".0"), the array the (re, im) pairs; Gamma 0.6j of element 2 only: |Gamma| 0.6 and VSWR
  // (1 + 0.6)/(1 - 0.6) = 4, which single precision makes 4.0000005 (0.6f is 0.60000002).
  const study::ScanDirection d{20.0f, 45.0f};
  const numeric::Complex x[] = {{0.5f, -0.25f}, {0.0f, 1.0f}};
  const float db[] = {-5.0f, 0.0f}, phase[] = {-26.5f, 90.0f};
  const study::Table c = study::currents_table(1, d, x, db, phase);
  EXPECT_TRUE(c.complex_array());
  EXPECT_EQ(study::csv::rows_text(c), "2,20.0,45.0,1,0.5,-0.25,-5.0,-26.5\n2,20.0,45.0,2,0.0,1.0,0.0,90.0\n");
  EXPECT_EQ(c.array_values(), (std::vector<float>{0.5f, -0.25f, 0.0f, 1.0f}));
  const numeric::Complex gamma[] = {{0.5f, 0.0f}, {0.0f, 0.6f}};
  const int reported[] = {2};
  const study::Table r = study::reflection_table("given", 0, d, reported, gamma);
  EXPECT_EQ(r.header(), "direction,scan_theta_deg,scan_phi_deg,element,re_gamma,im_gamma,abs_gamma,vswr");
  EXPECT_EQ(study::csv::rows_text(r), "1,20.0,45.0,2,0.0,0.6,0.6,4.0000005\n");
  EXPECT_EQ(r.array_values(), (std::vector<float>{0.0f, 0.6f}));
}

TEST(ResultTables, TheEfficiencyRowGivesItsDbAndNoneAnEmptyField) {
  // 0.5 is -3.0103 dB (10 log10 0.5 = -3.01029996, whose nearest float prints -3.0103002);
  // no efficiency is NaN: empty fields.
  const study::Table half = study::efficiency_table(0, {0.0f, 0.0f}, 0.5f);
  EXPECT_EQ(study::csv::rows_text(half), "1,0.0,0.0,0.5,-3.0103002\n");
  EXPECT_EQ(study::csv::rows_text(study::efficiency_table(2, {10.0f, 0.0f}, std::nullopt)), "3,10.0,0.0,,\n");
  EXPECT_EQ(half.array_values(), (std::vector<float>{0.5f}));
}

}  // namespace
