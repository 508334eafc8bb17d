#pragma once
// The file sink of a band study: each frequency's outputs written by the study's own file
// sink (outputs.hpp) into a private scratch folder, then gathered into the output folder
// once the band is done:
//   every CSV table   one file, each row led by frequency_ghz (with a frequency axis),
//                     its '#' lines saying the steering as built and how the coupling was had;
//   every .npy array  one array with a leading frequency axis (frequencies, ...);
//   study.txt         the frequencies' reports one after another, each under its frequency;
//   pictures, pattern files and the programs' Touchstone of a normalised element
//                     one per frequency, named <name>_f<k> (k from 1);
//   band_reflection.csv, band_gain.csv   the band's tables (band_tables.hpp);
//   band_vswr.svg, band_gain.svg, band_active_vswr.svg   their pictures (format "svg",
//                     svg/band_charts.hpp);
//   network.s<N>p     the patch array's S over the band in ohms (Touchstone 1, one file).
// A study with a patch in ohms and no [frequency] runs at its one operating frequency and
// writes its tables without the frequency column.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_identity.hpp"
#include "files/private_files.hpp"
#include "study/outputs.hpp"

namespace study {

class BandOutputs final : public OutputSink {
 public:
  explicit BandOutputs(const Study& study);

  void begin_band(std::span<const double> f_ghz, std::span<const std::string> notes) override;
  void begin_frequency(std::size_t index, double f_ghz) override;
  void band_table(const std::string& name, const Table& table) override;
  void band_touchstone(int n, std::span<const double> f_ghz, const files::touchstone_band::ColumnSource& columns,
                       const files::touchstone_band::BandDescription& d) override;
  void end_band() override;

  // One frequency's outputs, to its own file sink.
  void start(int n) override;
  void begin_direction(std::size_t k) override { now().begin_direction(k); }
  void currents(std::span<const numeric::Complex> x, std::span<const float> db, std::span<const float> deg) override {
    now().currents(x, db, deg);
  }
  void efficiency(std::optional<float> eff) override { now().efficiency(eff); }
  void cut(std::size_t c, std::span<const float> a, std::span<const float> db, std::span<const float> deg) override {
    now().cut(c, a, db, deg);
  }
  void survey(std::size_t s, const std::string& text, std::span<const float> inner, std::span<const float> outer,
              std::span<const float> db, std::span<const float> deg) override {
    now().survey(s, text, inner, outer, db, deg);
  }
  void admittance_sweep(std::span<const array::SweepPoint> points) override { now().admittance_sweep(points); }
  void admittance_matrix(const numeric::ComplexMatrix& y, float f_ghz) override { now().admittance_matrix(y, f_ghz); }
  void beam_figures(const array::BeamFigures& f) override { now().beam_figures(f); }
  void begin_reflection(int centre, std::span<const int> elements, const std::string& reference) override {
    now().begin_reflection(centre, elements, reference);
  }
  void reflection(std::size_t k, std::span<const numeric::Complex> gamma, const array::ReflectionSummary& s) override {
    now().reflection(k, gamma, s);
  }
  void embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) override {
    now().embedded_patterns(cut, p);
  }
  void monte_carlo(std::size_t k, const array::MonteCarloResult& r) override { now().monte_carlo(k, r); }
  void infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                      const array::UvGrid* grid) override {
    now().infinite_array(a, r, grid);
  }
  void finish() override;
  bool wants_pattern_text() const override { return study_.outputs.report || study_.outputs.svg; }
  bool wants_values() const override { return study_.outputs.csv || study_.outputs.npy; }

 private:
  StudyOutputs& now();
  std::string output(const std::string& name);  // the path in the output folder, checked
  std::string frequency_folder(std::size_t k) const;
  void gather(const std::string& name);
  void gather_csv(const std::string& name);
  void gather_npy(const std::string& name);
  void gather_report(const std::string& name);
  std::vector<std::string> note_lines() const;
  void band_pictures();

  const Study& study_;
  bool axis_ = false;  // [frequency] given: the tables gain the frequency column
  files::RunFileSet run_files_;
  std::optional<files::FolderLock> lock_;
  files::PrivateScratch scratch_;
  std::vector<double> f_ghz_;
  std::vector<std::string> notes_;
  std::deque<Study> at_;  // each frequency's study, its folder in the scratch
  std::unique_ptr<StudyOutputs> current_;
  std::vector<std::pair<std::string, Table>> tables_;  // the band's, for its pictures
  int n_ = 0;
};

}  // namespace study
