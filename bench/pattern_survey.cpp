// Pattern survey speed: grid points per second of a theta-phi survey (181 x 361 points,
// 1-degree steps) of a 1024-element array whose element is the 4 x 8 = 32 magnetic
// current points veskan writes, on one thread and on all cores.
//   BM_OneDirectionAtATime   the reference path: array_field + OUTCC + PMAGC per point,
//                            one thread (a 1-in-16 sample of the grid)
//   BM_SurveyPoints/threads/build  the field computation alone (evaluate_directions);
//                            build 0 best, 1 AVX-512, 2 AVX2, 3 baseline SSE2
//   BM_SurveyFile/threads    the whole RDPCON survey: answers, computation, pattern file
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/dialogue.hpp"
#include "driver/survey_dialogue.hpp"
#include "files/current_model.hpp"
#include "console/text_out.hpp"
#include "pattern/array_field.hpp"
#include "pattern/polarisation.hpp"
#include "pattern/surveys.hpp"

namespace {

// Times a full theta-phi survey of one large steered array in three ways: direction by direction,
// as one batch, and as a complete question-and-answer session that writes a pattern file. Each
// benchmark builds the same element and array before its timed loop, so their cost stays out of
// the figures. All report grid points as items, which keeps the rates comparable although the
// reference path runs only a sample.
constexpr float kPi = 3.1415927f;
constexpr float kDeg = 0.017453292f;

// A square patch of effective length 0.5 wavelength at 10 GHz: 8 points on each of its
// four radiating edges, magnetic currents along the edges.
files::CurrentModel patch_model() {
  // Positions are in metres and k in radians per metre: 2 x pi x 10 / 0.2997925 = 209.6. The count
  // must stay 4 edges x 8 points, and the three vectors must grow together.
  files::CurrentModel m;
  const float k = 2.0f * kPi * 10.0f / 0.2997925f;
  const float half = 0.25f * 0.029979f;
  m.count = 32;
  m.mode = 2;
  m.k = k;
  for (int edge = 0; edge < 4; ++edge) {
    for (int i = 0; i < 8; ++i) {
      // Midpoints of eight equal pieces: with half = 7.49 mm, t runs from -6.56 to +6.56 mm, so no
      // point falls on a corner shared by two edges.
      const float t = -half + (static_cast<float>(i) + 0.5f) * (2.0f * half / 8.0f);
      numeric::Vec3 p{};
      numeric::CVec3 mc{};
      const float sign = edge % 2 == 0 ? 1.0f : -1.0f;
      if (edge < 2) {
        p = {t, sign * half, 0.0f};
        mc[0] = {sign * 0.125f, 0.0f};
      } else {
        p = {sign * half, t, 0.0f};
        mc[1] = {-sign * 0.03f, 0.0f};
      }
      m.position.push_back(p);
      m.electric.push_back(numeric::CVec3{});
      m.magnetic.push_back(mc);
    }
  }
  return m;
}

// 32 x 32 elements, 0.6 wavelength apart, steered to theta 20, phi 30.
struct Array {
  std::vector<numeric::Complex> xcur;
  std::vector<float> x, y, z;
  // The 1024 is written out and must match the length of the vectors, so changing the loops of
  // big_array means changing it too.
  pattern::ArrayExcitation view() const { return {1.0f, 1024, xcur, x, y, z}; }
};

Array big_array() {
  Array a;
  const float d = 0.6f * 2.0f * kPi;
  const float su = std::sin(20.0f * kDeg) * std::cos(30.0f * kDeg);
  const float sv = std::sin(20.0f * kDeg) * std::sin(30.0f * kDeg);
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      // Coordinates are in radians of phase (0.6 wavelength = 3.77) and centred on the origin by
      // the 15.5. psi cancels the path phase towards the steering direction, about -1.12 radians
      // per step in x.
      const float x = (static_cast<float>(i) - 15.5f) * d;
      const float y = (static_cast<float>(j) - 15.5f) * d;
      a.x.push_back(x);
      a.y.push_back(y);
      a.z.push_back(0.0f);
      const float psi = -(x * su + y * sv);
      a.xcur.push_back({std::cos(psi), std::sin(psi)});
    }
  }
  return a;
}

constexpr int kTheta = 181, kPhi = 361;

void BM_SurveyPoints(benchmark::State& state) {
  const pattern::VectorUnits units = static_cast<pattern::VectorUnits>(state.range(1));
  if (!pattern::vector_units_available(units)) {
    state.SkipWithError("this processor lacks that instruction set");
    return;
  }
  const files::CurrentModel model = patch_model();
  const Array array = big_array();
  std::vector<pattern::Direction> dirs;
  for (int t = 0; t < kTheta; ++t)
    for (int p = 0; p < kPhi; ++p)
      dirs.push_back(pattern::direction_from_angles(static_cast<float>(t) * kDeg, static_cast<float>(p) * kDeg));
  std::vector<float> db(dirs.size()), deg(dirs.size());
  for (auto _ : state) {
    pattern::evaluate_directions(model, array.view(), 3, dirs, db, deg, static_cast<int>(state.range(0)), units);
    benchmark::DoNotOptimize(db.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dirs.size()));
}

void BM_OneDirectionAtATime(benchmark::State& state) {
  const files::CurrentModel model = patch_model();
  const Array array = big_array();
  std::vector<pattern::Direction> dirs;
  for (int t = 0; t < kTheta; ++t)
    for (int p = 0; p < kPhi; ++p)
      if ((t * kPhi + p) % 16 == 0)
        dirs.push_back(pattern::direction_from_angles(static_cast<float>(t) * kDeg, static_cast<float>(p) * kDeg));
  for (auto _ : state) {
    for (const pattern::Direction& d : dirs) {
      const pattern::FarField e = pattern::array_field(model, array.view(), d.u, d.v, d.w, d.theta, d.phi);
      float db = 0.0f, deg = 0.0f;
      pattern::PMAGC(pattern::OUTCC(3, e.eth, e.eph), db, deg);
      benchmark::DoNotOptimize(db);
      benchmark::DoNotOptimize(deg);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dirs.size()));
}

void BM_SurveyFile(benchmark::State& state) {
  const files::CurrentModel model = patch_model();
  const Array array = big_array();
  const auto dir = std::filesystem::temp_directory_path() / "bench_pattern_survey";
  std::filesystem::create_directories(dir);
  const std::string answers = (dir / "answers.txt").string();
  // The temporary stream closes at the end of this statement, so the answers are in the file
  // before the dialogue opens it. Their two ranges give 361 x 181 points, the items counted below.
  std::ofstream(answers) << "1\n0,360,1\n0,180,1\nyes\n";
  for (auto _ : state) {
    console::TextOut console = console::TextOut::create((dir / "console.txt").string());
    std::FILE* keyboard = std::fopen("/dev/null", "r");
    {
      // The inner block ends the dialogue before its keyboard stream is closed, and keeps the
      // closing of the pattern file inside the timed iteration.
      console::Dialogue dialogue(keyboard, console);
      dialogue.use_answer_file(console::file_name_answer(answers));
      console::TextOut pattern_file = console::TextOut::create((dir / "survey.pat").string());
      driver::RDPCON(dialogue, pattern_file, model, array.view(), 3, static_cast<int>(state.range(0)));
    }
    std::fclose(keyboard);
  }
  state.SetItemsProcessed(state.iterations() * kTheta * kPhi);
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_OneDirectionAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments are threads, then build, with 0 threads for all cores. Wall time is needed because
// the main thread's processor time leaves out work done by other threads.
BENCHMARK(BM_SurveyPoints)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({1, 2})->Args({1, 3})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurveyFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
