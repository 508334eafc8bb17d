// arrayscan band: the patch in ohms over a band of frequencies, the steering as built: the
// study layer's band tables (band_reflection and band_gain, as arraystudy writes them)
// and a line per frequency and scan direction.
#include <cmath>
#include <optional>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "study/csv_table.hpp"
#include "study/frequency_pictures.hpp"

namespace scan_tool {
namespace {

// The band's tables as they come, written when the band is done.
class BandSink final : public study::OutputSink {
 public:
  BandSink(const Options& o, const study::Study& s) : o_(o), study_(s) {}
  void start(int n) override { n_ = n; }
  void finish() override {}
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return false; }
  bool wants_directions() const override { return false; }
  void begin_band(std::span<const double>, std::span<const std::string> notes) override {
    notes_.assign(notes.begin(), notes.end());
  }
  void band_table(const std::string& name, const study::Table& t) override {
    (name == "band_gain" ? gain_ : reflection_) = t;
    const std::string& file = name == "band_gain" ? o_.gain_csv : o_.csv;
    if (name == "band_reflection") print(t);
    if (file.empty()) return;
    std::string text = study::csv::table_text(t, "arrayscan", o_.array, n_, study_.scan.directions.size(), true);
    std::string lines;
    for (const std::string& note : notes_) lines += "# " + note + "\n";
    const std::size_t first = text.find('\n') + 1;
    write_out(file, text.substr(0, first) + lines + text.substr(first));
  }
  // --svg: the VSWR against frequency, drawn by the SVG layer's band charts.
  void end_band() override {
    if (o_.svg.empty() || !reflection_) return;
    svg::band::ChartOptions options;
    if (!notes_.empty()) options.steering = svg::band::steering_of("# " + notes_.front());
    write_out(o_.svg, svg::band::vswr_chart_svg(study::band_chart_tables(&*reflection_, nullptr, ""), options));
  }

 private:
  // A line per frequency and direction: the isolated patch's VSWR and the worst element's.
  void print(const study::Table& t) const {
    const auto& c = t.columns();
    const auto& f = std::get<std::vector<double>>(c[0].values);
    const auto& element = std::get<std::vector<std::string>>(c[1].values);
    const auto& index = std::get<std::vector<int>>(c[2].values);
    const auto& theta = std::get<std::vector<double>>(c[3].values);
    const auto& phi = std::get<std::vector<double>>(c[4].values);
    const auto& vswr = std::get<std::vector<double>>(c[6].values);
    for (std::size_t r = 0; r + 2 < f.size(); r += 3) {
      if (element[r] != "isolated" || element[r + 2] != "worst") continue;
      std::fprintf(text_out(o_), "arrayscan: %s GHz, scan %s,%s: isolated VSWR %s, centre %s, worst %s (element %d)\n",
                   fmt(f[r], 4).c_str(), fmt(theta[r], 1).c_str(), fmt(phi[r], 1).c_str(), fmt(vswr[r], 3).c_str(),
                   fmt(vswr[r + 1], 3).c_str(), fmt(vswr[r + 2], 3).c_str(), index[r + 2]);
    }
  }
  const Options& o_;
  const study::Study& study_;
  int n_ = 0;
  std::vector<std::string> notes_;
  std::optional<study::Table> reflection_, gain_;
};

}  // namespace

int band(const Options& o, const Inputs& in) {
  const study::Study s = study_of(o, in, o.scans);
  BandSink sink(o, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
