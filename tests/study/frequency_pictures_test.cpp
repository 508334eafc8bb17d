// The band pictures from the band tables as the runner hands them to a sink (study::Table)
// are the pictures of the same tables written as CSV by the one writer and read back: two
// paths to one picture. The file sink's hook writes each picture whole at the path it gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/refusal.hpp"
#include "study/csv_table.hpp"
#include "study/frequency_pictures.hpp"
#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

// The hand-made tables of tests/svg/band_tables as study Tables of doubles (written
// shortest-round-trip, so the CSV reads back the same numbers).
struct Tables {
  study::Table reflection{"the reflection over the band"}, gain{"the gain over the band"};
};

Tables fixture_tables() {
  const std::string folder = std::string(PA_SOURCE_DIR) + "/tests/svg/band_tables/";
  const auto r = svg::band::read_reflection_csv(test_support::read_text(folder + "band_reflection.csv"), "r");
  const auto g = svg::band::read_gain_csv(test_support::read_text(folder + "band_gain.csv"), "g");
  Tables t;
  auto& f = t.reflection.add<double>("frequency_ghz", "GHz");
  auto& element = t.reflection.add<std::string>("element");
  auto& index = t.reflection.add<int>("element_index");
  auto& theta = t.reflection.add<double>("theta_deg", "deg");
  auto& phi = t.reflection.add<double>("phi_deg", "deg");
  auto& gamma = t.reflection.add<double>("gamma_abs");
  auto& vswr = t.reflection.add<double>("vswr");
  auto& rl = t.reflection.add<double>("return_loss_db", "dB");
  for (const auto& row : r) {
    f.push_back(row.frequency_ghz), element.push_back(row.element), index.push_back(row.element_index);
    theta.push_back(row.theta_deg), phi.push_back(row.phi_deg), gamma.push_back(row.gamma_abs);
    vswr.push_back(row.vswr), rl.push_back(row.return_loss_db);
  }
  auto& gf = t.gain.add<double>("frequency_ghz", "GHz");
  auto& gt = t.gain.add<double>("theta_deg", "deg");
  auto& gp = t.gain.add<double>("phi_deg", "deg");
  auto& d = t.gain.add<double>("directivity_dbi", "dBi");
  auto& rg = t.gain.add<double>("realized_gain_dbi", "dBi");
  auto& bt = t.gain.add<double>("beam_theta_deg", "deg");
  auto& bp = t.gain.add<double>("beam_phi_deg", "deg");
  for (const auto& row : g) {
    gf.push_back(row.frequency_ghz), gt.push_back(row.theta_deg), gp.push_back(row.phi_deg);
    d.push_back(row.directivity_dbi), rg.push_back(row.realized_gain_dbi), bt.push_back(row.beam_theta_deg),
        bp.push_back(row.beam_phi_deg);
  }
  return t;
}

TEST(BandPictureFiles, FromTheTablesAreThePicturesOfTheirCsv) {
  const Tables t = fixture_tables();
  const std::string steering = "phase shifters set at 10 GHz";
  const svg::band::BandTables direct = study::band_chart_tables(&t.reflection, &t.gain, steering);
  svg::band::BandTables read;
  read.reflection = svg::band::read_reflection_csv(study::csv::table_text(t.reflection, "arraystudy", "s.toml", 16, 2, true), "r");
  read.gain = svg::band::read_gain_csv(study::csv::table_text(t.gain, "arraystudy", "s.toml", 16, 2, true), "g");
  read.steering = steering;
  const auto a = svg::band::band_pictures(direct), b = svg::band::band_pictures(read);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].svg, b[i].svg) << a[i].name;
  }
  EXPECT_NE(a[0].svg.find("VSWR against frequency, phase shifters set at 10 GHz"), std::string::npos);

  // The hook writes each picture whole where the sink's path puts it.
  ScratchDir dir;
  std::vector<std::string> asked;
  const auto written = study::write_band_pictures(&t.reflection, &t.gain, {steering, std::nullopt}, [&](const std::string& name) {
    asked.push_back(name);
    return dir.file(name);
  });
  EXPECT_EQ(written, (std::vector<std::string>{"band_vswr.svg", "band_gain.svg"}));
  EXPECT_EQ(asked, written);
  for (const std::string& name : written) EXPECT_EQ(test_support::read_text(dir.file(name)), a[&name - &written[0]].svg);
}

TEST(BandPictureFiles, ATableWithoutAColumnThePicturesReadIsRefusedNamingIt) {
  study::Table t("the reflection over the band");
  t.add<double>("frequency_ghz") = {10.0};
  try {
    (void)study::band_chart_tables(&t, nullptr, "");
    ADD_FAILURE() << "no refusal";
  } catch (const files::DataError& e) {
    EXPECT_EQ(std::string(e.what()), "the table of the reflection over the band has no column 'element_index' for the band pictures");
  }
}

}  // namespace
