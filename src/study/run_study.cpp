#include "study/run_study.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "array/admittance.hpp"
#include "array/beam_figures.hpp"
#include "array/passivity.hpp"
#include "array/port_power.hpp"
#include "files/private_files.hpp"
#include "study/array_analyses.hpp"
#include "study/coupling_study.hpp"
#include "console/report_layouts.hpp"
#include "numeric/edit_format.hpp"
#include "array/coupled_solve.hpp"
#include "array/element.hpp"
#include "array/excitation.hpp"
#include "study/memory_check.hpp"
#include "study/network_checks.hpp"
#include "study/patch_checks.hpp"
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

void cut_of_direction(const Study& study, std::size_t c, const PatternInputs& in, OutputSink& out) {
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

void survey_of_direction(const Study& study, std::size_t s, const PatternInputs& in, OutputSink& out) {
  const Survey& survey = study.analyses.surveys[s];
  // The pattern file as the programs write it.
  std::string text;
  if (out.wants_pattern_text()) {
    if (survey.labels) text = numeric::edit(pattern::survey_header(survey.kind));
    pattern::survey_grid(in.model, in.excitation, survey.code, survey.kind, survey.inner, survey.outer,
                         [&](std::string_view lines) { text += lines; }, study.threads);
  }
  std::vector<float> inner, outer, db, degrees;
  if (out.wants_values()) {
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

// Beyond this many elements a study whose matrix is not held in one memory leaves out the
// network's check below: its Lanczos iteration (N^2 or more per step spread over
// processes) and the far field's hemisphere sum (nodes growing with the aperture's area,
// times N) would outweigh the study itself.
constexpr int kNetworkCheckLimit = 16384;

// The passivity of the array's network and the power the far field carries against the
// power the network accepts, broadside: figures in the progress notes, and a network that
// is not passive warned of even in a quiet run. From the network's products, so the same
// on every path; every eigenvalue up to `exact_limit` elements (the structured path takes
// Lanczos at any size: every eigenvalue would hold N^2 entries).
void check_network_power(const array::NetworkSolver& network, const array::ArrayLayout& layout,
                         const files::CurrentModel& model, CoupledSolver& solver, int threads, int exact_limit,
                         Progress& progress) {
  const array::NetworkPassivity p = array::network_passivity(network, threads, exact_limit);
  const std::vector<numeric::Complex> b = layout.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  solver.solve(b, x, 1);
  array::FigureOptions options;
  options.threads = threads;
  const array::PowerAgreement a =
      array::power_agreement({&layout, array::ElementPattern::of_model(model), x}, network, options);
  progress.note(network_power_note(p, a));
  if (const std::optional<std::string> warning = array::passivity_warning(p))
    std::fprintf(stderr, "arraystudy: %s It is chosen by [element] self_conductance = \"radiated\" (the default).\n",
                 warning->c_str());
}

// The study's element in the array layer's parameters.
array::ElementParameters element_parameters(const Element& el) {
  return {el.length, el.width, el.pol, el.points_per_edge, el.ratio_db, el.conductance};
}

// The overlap warning of the study's patches on `array`, nothing when no two touch.
std::optional<std::string> study_overlap(const Study& study, const files::ArrayFile& array) {
  const Element& el = study.element;
  return patch_overlap_warning(array, array::patch_in_metres(element_parameters(el), el.metres_per_unit),
                               !el.rect_patch);
}

// Refuses a filled matrix with entries that are not finite, naming touching patches as the
// cause as every front end does.
void require_finite_study_matrix(const Study& study, const files::ArrayFile& array, const numeric::ComplexMatrix& y) {
  try {
    require_finite_matrix(y, array.element_count(), study_overlap(study, array));
  } catch (const std::invalid_argument& x) {
    throw StudyError(study.file + ": [element]: " + x.what());
  }
}

// The checks of the elements a study names against the array's size, and of coincident
// elements, once the array is built.
void check_study_array(const Study& study, const files::ArrayFile& array) {
  const int n = array.element_count();
  if (const auto pair = files::find_coincident_elements(array)) {
    throw StudyError(study.file + ": [array]: elements " + std::to_string(pair->first) + " and " +
                     std::to_string(pair->second) + " are at the same position; their coupling is not defined");
  }
  if (const auto overlap = study_overlap(study, array)) std::fprintf(stderr, "arraystudy: %s\n", overlap->c_str());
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
}

// The memory check of a study of n elements: the front end's own when given, otherwise
// the need against the available memory. Throws MemoryRefusal.
void check_memory_of(const Study& study, const RunOptions& options, std::optional<std::uint64_t> available,
                     std::int64_t n) {
  // Beyond this the count of a matrix's entries alone would not fit any memory.
  constexpr std::int64_t kMost = std::int64_t{1} << 28;
  const int counted = static_cast<int>(std::min(n, kMost));
  if (options.check_memory) return options.check_memory(study, counted);
  if (!available) return;
  if (const auto refusal = memory_refusal(memory_need(study, counted), *available, counted))
    throw MemoryRefusal(*refusal);
}

// What a factors file of this study must have been saved for.
files::FactorsHeader factors_header(const Study& study, const files::ArrayFile& array, float gnorm) {
  const Element& e = study.element;
  files::FactorsHeader h;
  files::FactorsOrigin& o = h.origin;
  o.model = e.rect_patch ? "rect_patch" : "edge_pair";
  o.length = e.length, o.width = e.width, o.metres_per_unit = e.metres_per_unit, o.pol = e.pol;
  o.points_per_edge = e.points_per_edge, o.ratio_db = e.ratio_db, o.fnorm = e.fnorm;
  o.frequency_ghz = array.frequency_ghz();
  const auto n = static_cast<std::size_t>(array.element_count());
  o.x.resize(n), o.y.resize(n), o.z.resize(n);
  array::element_positions(array, o.x, o.y, o.z);
  h.gnorm = gnorm;
  return h;
}

// A pivot tiny beside the matrix entries leaves the solves little but rounding: the study
// goes on, with the warning the programs give.
void warn_of_tiny_pivot(numeric::PivotRatio p, Progress& progress) {
  constexpr float kTinyPivotRatio = 64.0f * 1.1920929e-7f;  // the set-up stage's bound
  if (!(p.ratio < kTinyPivotRatio) || p.ratio == 0.0f) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.2E", static_cast<double>(p.ratio));
  progress.note(std::string("the factorisation met a pivot of ") + text + " times the largest matrix entry (element " +
                std::to_string(p.column) + "): the matrix is nearly singular and the currents may be meaningless");
}

// The matrix and its factors: loaded from a factors file, or filled and factorised (and
// saved when the study asks).
void matrix_of_study(const Study& study, const files::ArrayFile& array, const coupling::FillPreparation& fill,
                     CoupledSolver& solver, Progress& progress, StageTimes& times) {
  const files::FactorsHeader saved_for = factors_header(study, array, fill.gnorm);
  if (study.matrix.load) {
    progress.begin("matrix and factors from " + *study.matrix.load);
    solver.load(*study.matrix.load, saved_for.origin);
    times.fill = progress.end();
    return;
  }
  progress.begin("fill");
  solver.fill(fill, [&](int rows, int total) { progress.step(rows, total, "rows"); });
  times.fill = progress.end();

  progress.begin("factorisation");
  solver.factorise(
      [&](int element) {
        progress.note("a row of the admittance matrix is all zeros (element " + std::to_string(element) + ")");
      },
      progress.thousandths());
  times.factorisation = progress.end();
  warn_of_tiny_pivot(solver.pivot_ratio(), progress);
  if (study.matrix.save) solver.save(*study.matrix.save, saved_for);
}

// The Touchstone export is refused when the solver does not hold the whole matrix (the
// array analyses ask their questions of any solver).
void require_whole_matrix(const Study& study, bool held) {
  if (study.outputs.touchstone && !held)
    throw StudyError(study.file + ": [output] formats \"touchstone\" needs the whole matrix, which this solver does "
                                  "not hold");
}

// What stays the same over the scan directions of a run.
struct DirectionRun {
  const Study& study;
  const files::ArrayFile& array;
  const coupling::FillPreparation& fill;
  const array::ArrayLayout& layout;
  CoupledSolver& solver;
  const array::NetworkSolver& network;
  OutputSink& out;
  Progress& progress;
  StageTimes& times;
  std::vector<float> pos_x, pos_y, pos_z;
  StructuredSolver* lattice_solver = nullptr;                 // on the structured path
  const structured::LatticeSites* pattern_lattice = nullptr;  // patterns by the lattice's FFT
  std::optional<numeric::Complex> beam_reference{};           // behind the ports, for the realized gain
};

// The excitations of directions [first, first + count) solved into x (coupled or free),
// each normalised to unit total power; whether each could be normalised.
std::vector<bool> solve_batch(DirectionRun& run, std::size_t first, std::size_t count, std::vector<numeric::Complex>& x) {
  const Study& study = run.study;
  const auto un = static_cast<std::size_t>(run.array.element_count());
  std::vector<numeric::Complex> b(count * un);
  x.assign(count * un, {});
  for (std::size_t d = 0; d < count; ++d) {
    const ScanDirection& dir = study.scan.directions[first + d];
    array::form_excitation(run.array, study.element.fnorm, dir.theta, dir.phi, study.scan.phase_bits,
                           std::span(b).subspan(d * un, un));
  }
  const auto solve_start = std::chrono::steady_clock::now();
  if (study.scan.coupled) run.solver.solve(b, x, static_cast<int>(count));
  else x = b;
  run.times.solves += seconds_since(solve_start);
  if (run.lattice_solver && study.scan.coupled)
    report_iterations(run.lattice_solver->reports(), first, study.solver.residual, run.progress);
  std::vector<float> power(un);
  std::vector<bool> normalised(count);
  for (std::size_t d = 0; d < count; ++d) normalised[d] = array::normalise_currents(std::span(x).subspan(d * un, un), power);
  return normalised;
}

// The outputs of direction k from its normalised currents xd and its efficiency: the
// currents, the efficiency, the beam figures, then the cuts and surveys of the currents
// scaled by the square root of the efficiency, as in the programs.
void outputs_of_direction(DirectionRun& run, std::size_t k, std::span<numeric::Complex> xd, bool normalised,
                          const std::optional<float>& efficiency) {
  const Study& study = run.study;
  const std::size_t un = xd.size();
  std::vector<float> db(un), degrees(un);
  run.out.begin_direction(k);
  if (!normalised) run.progress.note("all element currents are zero: not normalised");
  for (std::size_t i = 0; i < un; ++i) pattern::PMAGC(xd[i], db[i], degrees[i]);
  run.out.currents(xd, db, degrees);
  float eff = 1.0f;
  if (study.analyses.efficiency_mode > 0) {
    eff = efficiency.value_or(1.0f);
    run.out.efficiency(efficiency);
  }
  const auto pattern_start = std::chrono::steady_clock::now();
  if (const auto& figures = study.analyses.beam_figures; figures && computed_for(figures->directions, k)) {
    // The realized gain from the power the ports accept.
    const AnalysisInputs in{study, run.layout, run.network, run.fill.model};
    beam_figures_of_direction(in, k, xd, eff, array::port_power_balance(run.network, xd, {run.beam_reference}), run.out);
  }
  const float root = std::sqrt(eff);
  for (numeric::Complex& xi : xd) xi = xi * root;
  const PatternInputs in{run.fill.model,
                         {study.element.fnorm, static_cast<int>(un), xd, run.pos_x, run.pos_y, run.pos_z},
                         run.pattern_lattice,
                         study.threads};
  for (std::size_t c = 0; c < study.analyses.cuts.size(); ++c)
    if (computed_for(study.analyses.cuts[c].directions, k)) cut_of_direction(study, c, in, run.out);
  for (std::size_t s = 0; s < study.analyses.surveys.size(); ++s)
    if (computed_for(study.analyses.surveys[s].directions, k)) survey_of_direction(study, s, in, run.out);
  run.times.patterns += seconds_since(pattern_start);
}

// Every scan direction, solved a batch at a time.
void scan_directions(DirectionRun& run) {
  const Study& study = run.study;
  const auto un = static_cast<std::size_t>(run.array.element_count());
  const std::size_t total = study.scan.directions.size();
  std::vector<numeric::Complex> x;
  for (std::size_t first = 0; first < total; first += kDirectionsPerBatch) {
    const std::size_t count = std::min(kDirectionsPerBatch, total - first);
    const std::vector<bool> normalised = solve_batch(run, first, count, x);
    // The whole batch's efficiencies in one pass over the matrix.
    const std::vector<std::optional<float>> efficiency =
        study.analyses.efficiency_mode > 0
            ? run.network.efficiencies(study.analyses.efficiency_mode, x, static_cast<int>(count))
            : std::vector<std::optional<float>>(count);
    for (std::size_t d = 0; d < count; ++d) {
      outputs_of_direction(run, first + d, std::span(x).subspan(d * un, un), normalised[d], efficiency[d]);
      run.progress.step(static_cast<long>(first + d + 1), static_cast<long>(total), "directions");
    }
  }
}

// The admittance sweep and the array analyses that follow the scan directions.
void sweep_and_analyses(DirectionRun& run) {
  const Study& study = run.study;
  if (const auto& sweep = study.analyses.admittance_sweep) {
    run.progress.begin("active admittance sweep");
    const std::vector<array::SweepPoint> points =
        array::admittance_sweep(run.array, study.element.fnorm, run.network, study.scan.coupled, sweep->element,
                                sweep->phi, sweep->theta, study.threads, run.progress.thousandths());
    run.out.admittance_sweep(points);
    run.times.sweep = run.progress.end();
  }
  const Analyses& a = study.analyses;
  if (a.active_reflection || a.embedded_patterns || a.monte_carlo) {
    // An uncoupled study's elements see only their own matched sources (held in O(N) on
    // the structured path).
    const int n = run.array.element_count();
    std::unique_ptr<array::NetworkSolver> uncoupled;
    if (!study.scan.coupled)
      uncoupled = run.lattice_solver ? uncoupled_lattice_network(n)
                                     : std::make_unique<array::CoupledNetwork>(array::CoupledNetwork::uncoupled(n));
    const array::NetworkSolver& solved = uncoupled ? *uncoupled : run.network;
    const AnalysisInputs in{study, run.layout, solved, run.fill.model, &run.progress};
    // Each analysis begins its own stage of the progress line; the line ends it.
    const auto analysis = [&](void (*of_study)(const AnalysisInputs&, OutputSink&)) {
      of_study(in, run.out);
      run.times.analyses += run.progress.end();
    };
    if (a.active_reflection) analysis(active_reflection_of_study);
    if (a.embedded_patterns) analysis(embedded_patterns_of_study);
    if (a.monte_carlo) analysis(monte_carlo_of_study);
  }
  if (a.infinite_array) {
    run.progress.begin("infinite array");
    infinite_array_of_study(study, run.layout, run.array.frequency_ghz(), run.out);
    run.times.analyses += run.progress.end();
  }
}

}  // namespace

coupling::FillPreparation prepare_study_fill(const Study& study, const files::ArrayFile& array) {
  const Element& e = study.element;
  const array::ElementParameters parameters = element_parameters(e);
  try {
    check_element_parameters(model_steps(e), parameters, e.metres_per_unit, array.frequency_ghz(), e.fnorm);
  } catch (const ElementParameterError& x) {
    throw StudyError(study.file + ": [element] " + x.key() + " = " + files::value_text(x.value()) + ": " + x.refusal());
  }
  // The element current model goes through a scratch file of the run's own, never into
  // the user's output folder; it is removed once read back.
  files::PrivateScratch scratch("arraystudy");
  return coupling::prepare_fill(model_steps(e), array, e.fnorm, array::patch_in_metres(parameters, e.metres_per_unit),
                                scratch.file("element.cur"));
}

namespace {

// A lattice is checked before it is built (an array file once it is read).
void check_lattice_memory(const Study& study, const RunOptions& options, std::optional<std::uint64_t> available) {
  if (study.array.file) return;
  const std::int64_t sites = static_cast<std::int64_t>(study.array.lattice.rows) * study.array.lattice.columns;
  if (!may_be_structured(study, sites)) check_memory_of(study, options, available, sites);
}

// The path of the coupled solve, said to the user with its reason, and the memory check
// of the dense path: nothing of size N^2 is allocated before it (nor at all on the
// structured path).
PathChoice choose_solve_path(const Study& study, const RunOptions& options, const files::ArrayFile& array,
                             std::optional<std::uint64_t> available, Progress& progress, StageTimes& times) {
  const int n = array.element_count();
  PathChoice path = options.make_solver ? PathChoice{false, "dense: the solver given", {}} : choose_path(study, array);
  progress.note(path.why);
  times.solver_path = path.why;
  if (!path.structured) check_memory_of(study, options, available, n);
  if (!options.check_memory && !path.structured) {
    const MemoryNeed need = memory_need(study, n);
    progress.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed" +
                  (available ? ", " + bytes_text(*available) + " available" : std::string()));
  }
  return path;
}

// The solver of the path: the front end's, the structured one, or the one-machine solver.
std::unique_ptr<CoupledSolver> make_solver(const Study& study, const RunOptions& options, const PathChoice& path,
                                           int n, StructuredSolver*& lattice_solver) {
  if (options.make_solver) return options.make_solver(n, study.threads);
  if (path.structured) {
    auto structured_solver = std::make_unique<StructuredSolver>(path.lattice, study.solver, study.threads);
    lattice_solver = structured_solver.get();
    return structured_solver;
  }
  return std::make_unique<LocalSolver>(n, study.threads);
}

}  // namespace

StageTimes run(const Study& study, const RunOptions& options, OutputSink& out) {
  StageTimes times;
  Progress progress(options.quiet);
  const std::optional<std::uint64_t> available = options.memory_limit ? options.memory_limit : available_memory();
  check_lattice_memory(study, options, available);

  progress.begin("array");
  const files::ArrayFile array = build_array(study.array, study.file);
  const int n = array.element_count();
  check_study_array(study, array);
  times.array = progress.end();

  const PathChoice path = choose_solve_path(study, options, array, available, progress, times);
  const coupling::FillPreparation fill = prepare_study_fill(study, array);
  StructuredSolver* lattice_solver = nullptr;
  const std::unique_ptr<CoupledSolver> solver = make_solver(study, options, path, n, lattice_solver);

  matrix_of_study(study, array, fill, *solver, progress, times);

  const std::optional<array::CoupledNetwork> whole = solver->local_network();
  const std::optional<array::FactorisedMatrix> matrix =
      whole ? std::optional<array::FactorisedMatrix>(whole->matrix()) : std::nullopt;
  require_whole_matrix(study, whole.has_value());
  const std::unique_ptr<array::NetworkSolver> network = solver->network();

  // Refused before any output is started, so that no file holds the entries that are not finite.
  if (matrix) require_finite_study_matrix(study, array, matrix->y);
  out.start(n);
  // The operating frequency: the array file's frequency times FNORM.
  if (matrix) out.admittance_matrix(matrix->y, array.frequency_ghz() * study.element.fnorm);
  // The array as the array analyses read it.
  const array::ArrayLayout layout = array::ArrayLayout::from_file(array, study.element.fnorm, study.scan.phase_bits);
  if (matrix || n <= kNetworkCheckLimit)
    check_network_power(*network, layout, fill.model, *solver, study.threads,
                        lattice_solver ? 0 : array::kExactPassivityLimit, progress);
  else
    progress.note("network check left out: " + std::to_string(n) + " elements, more than " +
                  std::to_string(kNetworkCheckLimit) + " without the whole matrix in one memory");
  const auto un = static_cast<std::size_t>(n);
  DirectionRun directions{study, array, fill, layout, *solver, *network, out, progress, times,
                          std::vector<float>(un), std::vector<float>(un), std::vector<float>(un)};
  array::element_positions(array, directions.pos_x, directions.pos_y, directions.pos_z);
  directions.lattice_solver = lattice_solver;
  const bool flat =
      std::all_of(directions.pos_z.begin(), directions.pos_z.end(), [](float z) { return z == 0.0f; });
  if (lattice_solver && flat) directions.pattern_lattice = &path.lattice;

  if (study.analyses.beam_figures)
    directions.beam_reference = beam_figures_reference({study, layout, *network, fill.model});
  progress.begin("scan directions");
  scan_directions(directions);
  times.directions = progress.end();

  sweep_and_analyses(directions);
  out.finish();
  return times;
}

StageTimes run_study(const Study& study, const RunOptions& options) {
  StudyOutputs files(study);
  return run(study, options, files);
}

}  // namespace study
