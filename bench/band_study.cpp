// The user's whole path over a band, from the study to its files: a 1024-element jittered
// array (32 x 32 at half a wavelength of 10 GHz, jitter 0.1 of the spacing) of the
// textbook's patch in ohms (eps_r 2.2, h 1.588 mm, designed for 10 GHz, copper, tan delta
// 0.0009, inset fed for 50 ohm, 10 points per edge), phase shifters set at 10 GHz, scanned
// to broadside and to 30 degrees, with the active reflection summary and the band's tables:
//   BM_StudyOneFrequency   [frequency] ghz = [10]: one fill, one factorisation (the unit)
//   BM_StudyBand201        201 frequencies, 9.5 to 10.5 GHz: 3 anchor fills and the
//                          interpolation's check, then at each frequency the network
//                          (interpolated), its factorisation, the scan and the tables
// Side by side in one run. The CPU column is the whole process's processor time (every
// thread), the fair measure on a shared machine; the counters give the fills and the share
// of the band's time in its factorisations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "study/run_study.hpp"
#include "study/study.hpp"

namespace {

std::string study_text(const std::string& frequency, const std::string& folder) {
  return "[array]\nrows = 32\ncolumns = 32\ndx = 15.0\ndy = 15.0\nunit = \"mm\"\nfrequency_ghz = 10.0\njitter = 0.1\n"
         "[element]\nmodel = \"rect_patch\"\npoints_per_edge = 10\n"
         "[element.patch]\neps_r = 2.2\nheight_mm = 1.588\ntan_delta = 0.0009\nconductivity = 5.8e7\n"
         "design_ghz = 10.0\nfeed_mm = 3.123\n"
         "[steering]\ndevice = \"phase_shifters\"\n"
         "[scan]\ndirections = [[0, 0], [30, 0]]\n"
         "[analyses]\nactive_reflection = { summary = true }\n"
         "[frequency]\n" + frequency + "\n[output]\nfolder = \"" + folder + "\"\nformats = [\"csv\"]\n";
}

void run_band(benchmark::State& state, const std::string& frequency) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("bench_band_study_" + std::to_string(state.range(0)))).string();
  study::RunOptions quiet;
  study::RunSummary summary;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    summary = study::run_study(study::read_study_text(study_text(frequency, folder), "band.toml"), quiet);
  }
  state.counters["fill_s"] = summary.fill;
  state.counters["factorisation_s"] = summary.factorisation;
  state.counters["directions_s"] = summary.directions;
  std::filesystem::remove_all(folder);
}

void BM_StudyOneFrequency(benchmark::State& state) { run_band(state, "ghz = [10.0]"); }
BENCHMARK(BM_StudyOneFrequency)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void BM_StudyBand201(benchmark::State& state) { run_band(state, "start_ghz = 9.5\nstop_ghz = 10.5\npoints = 201"); }
BENCHMARK(BM_StudyBand201)->Arg(201)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
