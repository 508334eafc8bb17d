#include "study/run_study.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "array/admittance.hpp"
#include "array/beam_figures.hpp"
#include "study/array_analyses.hpp"
#include "console/report_layouts.hpp"
#include "numeric/edit_format.hpp"
#include "array/coupled_solve.hpp"
#include "array/element.hpp"
#include "array/excitation.hpp"
#include "study/memory_check.hpp"
#include "numeric/constants.hpp"
#include "study/outputs.hpp"
#include "pattern/array_field.hpp"
#include "pattern/polarisation.hpp"
#include "pattern/survey_header.hpp"
#include "pattern/surveys.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/structured_analyses.hpp"
#include "study/structured_solver.hpp"
#include "study/study_array.hpp"

namespace study {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const coupling::ElementModelSteps& model_steps(const Element& e) {
  return e.rect_patch ? coupling::rect_patch::model_steps() : coupling::edge_pair::model_steps();
}

// What the patterns of one direction read: the element current model, the currents and
// the positions.
struct PatternInputs {
  const files::CurrentModel& model;
  pattern::ArrayExcitation excitation;
  // On the structured path with every element at z = 0: the array sums of the cuts and
  // of the surveys' tables through the FFT of the lattice currents.
  const structured::LatticeSites* lattice = nullptr;
  int threads = 0;
};

// The output `code` in `directions`: the direct array sums, or the lattice's FFT.
void evaluate(const PatternInputs& in, int code, std::span<const pattern::Direction> directions, std::span<float> db,
              std::span<float> degrees) {
  if (in.lattice)
    structured::lattice_pattern(in.model, *in.lattice, in.excitation.xcur, code, directions, db, degrees, in.threads);
  else
    pattern::evaluate_directions(in.model, in.excitation, code, directions, db, degrees, in.threads);
}

void cut_of_direction(const Study& study, std::size_t c, const PatternInputs& in, StudyOutputs& out) {
  const Cut& cut = study.analyses.cuts[c];
  const auto npt = static_cast<std::size_t>(pattern::range_count(cut.range));
  std::vector<float> angle(npt), db(npt), degrees(npt);
  std::vector<pattern::Direction> directions(npt);
  for (std::size_t i = 0; i < npt; ++i) {
    angle[i] = pattern::range_value(cut.range, static_cast<std::int64_t>(i + 1));
    const float theta = cut.conical ? cut.fixed : angle[i];
    const float phi = cut.conical ? angle[i] : cut.fixed;
    directions[i] = pattern::direction_from_angles(theta * numeric::kDegree, phi * numeric::kDegree);
  }
  evaluate(in, cut.code, directions, db, degrees);
  out.cut(c, angle, db, degrees);
}

void survey_of_direction(const Study& study, std::size_t s, const PatternInputs& in, StudyOutputs& out) {
  const Survey& survey = study.analyses.surveys[s];
  // The pattern file as the programs write it.
  std::string text;
  if (study.outputs.report || study.outputs.svg) {
    if (survey.labels) text = numeric::edit(pattern::survey_header(survey.kind));
    pattern::survey_grid(in.model, in.excitation, survey.code, survey.kind, survey.inner, survey.outer,
                         [&](std::string_view lines) { text += lines; }, study.threads);
  }
  std::vector<float> inner, outer, db, degrees;
  if (study.outputs.csv || study.outputs.npy) {
    const std::int64_t n_inner = pattern::range_count(survey.inner);
    const std::int64_t n_outer = pattern::range_count(survey.outer);
    const auto total = static_cast<std::size_t>(n_inner * n_outer);
    std::vector<pattern::Direction> directions(total);
    inner.resize(total);
    outer.resize(total);
    db.resize(total);
    degrees.resize(total);
    for (std::size_t k = 0; k < total; ++k) {
      inner[k] = pattern::range_value(survey.inner, static_cast<std::int64_t>(k) % n_inner + 1);
      outer[k] = pattern::range_value(survey.outer, static_cast<std::int64_t>(k) / n_inner + 1);
      directions[k] = pattern::survey_direction(survey.kind, inner[k], outer[k]);
    }
    evaluate(in, survey.code, directions, db, degrees);
  }
  out.survey(s, text, inner, outer, db, degrees);
}

// Each direction's iterations and residual on the structured path; a direction short of
// its residual is said even in a quiet run, with what the study did about it.
void report_iterations(const std::vector<structured::IterativeReport>& reports, std::size_t first, double residual,
                       Progress& progress) {
  for (std::size_t d = 0; d < reports.size(); ++d) {
    const structured::IterativeReport& r = reports[d];
    char line[200];
    std::snprintf(line, sizeof line, "direction %zu: GMRES, %d iterations, relative residual %.2e", first + d + 1,
                  r.iterations, r.relative_residual);
    progress.note(line);
    if (!r.converged)
      std::fprintf(stderr,
                   "arraystudy: direction %zu did not reach the residual %.1e ([solver] residual) in %d iterations: "
                   "its currents are those reached, residual %.2e\n",
                   first + d + 1, residual, r.iterations, r.relative_residual);
  }
}

}  // namespace

coupling::FillPreparation prepare_study_fill(const Study& study, const files::ArrayFile& array) {
  const Element& e = study.element;
  const array::ElementParameters parameters{e.length, e.width, e.pol, e.points_per_edge, e.ratio_db};
  std::filesystem::create_directories(study.outputs.folder);
  const std::string scratch = (std::filesystem::path(study.outputs.folder) / "element.cur").string();
  return coupling::prepare_fill(model_steps(e), array, e.fnorm, array::patch_in_metres(parameters, e.metres_per_unit),
                                scratch);
}

StageTimes run_study(const Study& study, const RunOptions& options) {
  StageTimes times;
  Progress progress(options.quiet);

  const std::optional<std::uint64_t> available = options.memory_limit ? options.memory_limit : available_memory();
  const auto check_memory = [&](std::int64_t n) {
    // Beyond this the count of a matrix's entries alone would not fit any memory.
    constexpr std::int64_t kMost = std::int64_t{1} << 28;
    const int counted = static_cast<int>(std::min(n, kMost));
    if (options.check_memory) return options.check_memory(study, counted);
    if (!available) return;
    if (const auto refusal = memory_refusal(memory_need(study, counted), *available, counted))
      throw MemoryRefusal(*refusal);
  };
  // A lattice is checked before it is built, an array file once it is read.
  if (!study.array.file) {
    const std::int64_t sites = static_cast<std::int64_t>(study.array.lattice.rows) * study.array.lattice.columns;
    if (!may_be_structured(study, sites)) check_memory(sites);
  }

  progress.begin("array");
  const files::ArrayFile array = build_array(study.array, study.file);
  const int n = array.element_count();
  if (const auto pair = files::find_coincident_elements(array)) {
    throw StudyError(study.file + ": [array]: elements " + std::to_string(pair->first) + " and " +
                     std::to_string(pair->second) + " are at the same position; their coupling is not defined");
  }
  if (const auto& sweep = study.analyses.admittance_sweep; sweep && sweep->element > n) {
    throw StudyError(study.file + ": [analyses.admittance_sweep] element = " + std::to_string(sweep->element) +
                     ": the array has " + std::to_string(n) + " elements");
  }
  for (const NamedElements& named : named_elements(study.analyses)) {
    for (int e : named.elements)
      if (e > n)
        throw StudyError(study.file + ": " + named.key + ": " + std::to_string(e) + ": the array has " +
                         std::to_string(n) + " elements");
  }
  times.array = progress.end();

  // The path of the coupled solve, said to the user with its reason.
  const PathChoice path = options.make_solver ? PathChoice{false, "dense: the solver given", {}} : choose_path(study, array);
  progress.note(path.why);
  times.solver_path = path.why;
  // Nothing of size N^2 is allocated before this check (the structured path allocates nothing of that size).
  if (!path.structured) check_memory(n);
  if (!options.check_memory && !path.structured) {
    const MemoryNeed need = memory_need(study, n);
    progress.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed" +
                  (available ? ", " + bytes_text(*available) + " available" : std::string()));
  }

  const coupling::FillPreparation fill = prepare_study_fill(study, array);
  std::unique_ptr<CoupledSolver> solver;
  StructuredSolver* lattice_solver = nullptr;
  if (options.make_solver) {
    solver = options.make_solver(n, study.threads);
  } else if (path.structured) {
    auto s = std::make_unique<StructuredSolver>(path.lattice, study.solver, study.threads);
    lattice_solver = s.get();
    solver = std::move(s);
  } else {
    solver = std::make_unique<LocalSolver>(n, study.threads);
  }

  progress.begin("fill");
  solver->fill(fill, [&](int rows, int total) { progress.step(rows, total, "rows"); });
  times.fill = progress.end();

  progress.begin("factorisation");
  solver->factorise([&] { progress.note("a row of the admittance matrix is all zeros"); });
  times.factorisation = progress.end();

  const std::optional<array::CoupledNetwork> network = solver->local_network();
  const std::optional<array::FactorisedMatrix> matrix =
      network ? std::optional<array::FactorisedMatrix>(network->matrix()) : std::nullopt;
  if (const std::string keys = whole_matrix_analyses(study.analyses); !keys.empty() && !network && !lattice_solver)
    throw StudyError(study.file + ": [analyses] " + keys + ": need the whole matrix, which this solver does not hold");
  if (study.outputs.touchstone && !matrix)
    throw StudyError(study.file + ": [output] formats \"touchstone\" needs the whole matrix, which this solver does "
                                  "not hold");

  StudyOutputs out(study, n);
  // The operating frequency: the array file's frequency times FNORM.
  if (matrix) out.admittance_matrix(matrix->y, array.frequency_ghz() * study.element.fnorm);
  const auto un = static_cast<std::size_t>(n);
  std::vector<float> pos_x(un), pos_y(un), pos_z(un), db(un), degrees(un), power(un);
  array::element_positions(array, pos_x, pos_y, pos_z);
  // The array as the array analyses read it.
  const array::ArrayLayout layout = array::ArrayLayout::from_file(array, study.element.fnorm, study.scan.phase_bits);

  const bool flat = std::all_of(pos_z.begin(), pos_z.end(), [](float z) { return z == 0.0f; });
  const structured::LatticeSites* pattern_lattice = lattice_solver && flat ? &path.lattice : nullptr;

  progress.begin("scan directions");
  const std::size_t total = study.scan.directions.size();
  std::vector<numeric::Complex> b, x;
  for (std::size_t first = 0; first < total; first += kDirectionsPerBatch) {
    const std::size_t count = std::min(kDirectionsPerBatch, total - first);
    b.assign(count * un, {});
    x.assign(count * un, {});
    for (std::size_t d = 0; d < count; ++d) {
      const ScanDirection& dir = study.scan.directions[first + d];
      array::form_excitation(array, study.element.fnorm, dir.theta, dir.phi, study.scan.phase_bits,
                             std::span(b).subspan(d * un, un));
    }
    const auto solve_start = std::chrono::steady_clock::now();
    if (study.scan.coupled) solver->solve(b, x, static_cast<int>(count));
    else x = b;
    times.solves += seconds_since(solve_start);
    if (lattice_solver) report_iterations(lattice_solver->reports(), first, study.solver.residual, progress);

    std::vector<bool> normalised(count);
    for (std::size_t d = 0; d < count; ++d) normalised[d] = array::normalise_currents(std::span(x).subspan(d * un, un), power);
    // The whole batch's efficiencies in one pass over the matrix.
    std::vector<std::optional<float>> efficiency;
    if (study.analyses.efficiency_mode > 0 && lattice_solver) {
      for (std::size_t d = 0; d < count; ++d)
        efficiency.push_back(structured::coupled_efficiency(study.analyses.efficiency_mode, lattice_solver->admittance(),
                                                            std::span(x).subspan(d * un, un)));
    } else if (study.analyses.efficiency_mode > 0) {
      efficiency = array::coupled_efficiencies(study.analyses.efficiency_mode, matrix->y, x, static_cast<int>(count));
    }
    for (std::size_t d = 0; d < count; ++d) {
      const std::span<numeric::Complex> xd = std::span(x).subspan(d * un, un);
      out.begin_direction(first + d);
      if (!normalised[d]) progress.note("all element currents are zero: not normalised");
      for (std::size_t i = 0; i < un; ++i) pattern::PMAGC(xd[i], db[i], degrees[i]);
      out.currents(xd, db, degrees);
      // The efficiency scales the currents of the patterns, as in the programs.
      float eff = 1.0f;
      if (study.analyses.efficiency_mode > 0) {
        eff = efficiency[d].value_or(1.0f);
        out.efficiency(efficiency[d]);
      }
      const auto pattern_start = std::chrono::steady_clock::now();
      const std::size_t k = first + d;
      if (const auto& figures = study.analyses.beam_figures; figures && computed_for(figures->directions, k)) {
        array::FigureOptions figure_options;
        figure_options.threads = study.threads;
        figure_options.sidelobe_map = figures->sidelobe_map;
        const ScanDirection& dir = study.scan.directions[k];
        out.beam_figures(array::beam_figures({&layout, element_pattern(figures->element, fill.model), xd},
                                             {dir.theta, dir.phi}, eff, figure_options));
      }
      const float root = std::sqrt(eff);
      for (numeric::Complex& xi : xd) xi = xi * root;
      const PatternInputs in{fill.model, {study.element.fnorm, n, xd, pos_x, pos_y, pos_z}, pattern_lattice, study.threads};
      for (std::size_t c = 0; c < study.analyses.cuts.size(); ++c)
        if (computed_for(study.analyses.cuts[c].directions, k)) cut_of_direction(study, c, in, out);
      for (std::size_t s = 0; s < study.analyses.surveys.size(); ++s)
        if (computed_for(study.analyses.surveys[s].directions, k)) survey_of_direction(study, s, in, out);
      times.patterns += seconds_since(pattern_start);
      progress.step(static_cast<long>(first + d + 1), static_cast<long>(total), "directions");
    }
  }
  times.directions = progress.end();

  if (const auto& sweep = study.analyses.admittance_sweep) {
    progress.begin("active admittance sweep");
    const std::vector<array::SweepPoint> points = array::admittance_sweep(
        array, study.element.fnorm, *matrix, study.scan.coupled, sweep->element, sweep->phi, sweep->theta);
    out.admittance_sweep(points);
    times.sweep = progress.end();
  }

  const Analyses& a = study.analyses;
  if (a.active_reflection || a.embedded_patterns || a.monte_carlo) {
    progress.begin("array analyses");
    // An uncoupled study's elements see only their own matched sources.
    const array::CoupledNetwork coupling = study.scan.coupled ? *network : array::CoupledNetwork::uncoupled(n);
    const AnalysisInputs in{study, layout, coupling, fill.model};
    if (a.active_reflection) active_reflection_of_study(in, out);
    if (a.embedded_patterns) embedded_patterns_of_study(in, out);
    if (a.monte_carlo) monte_carlo_of_study(in, out);
    times.analyses = progress.end();
  }
  out.finish();
  return times;
}

}  // namespace study
