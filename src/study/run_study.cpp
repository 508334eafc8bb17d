#include "study/infinite_array_checks.hpp"
#include "study/unconverged_marks.hpp"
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
#include "study/analyses/beam_figures.hpp"
#include "study/defaults.hpp"
#include "study/analyses/registry.hpp"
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
#include "study/scan_batch.hpp"
#include "pattern/array_field.hpp"
#include "pattern/polarisation.hpp"
#include "pattern/survey_header.hpp"
#include "pattern/surveys.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/structured_analyses.hpp"
#include "study/compressed_solver.hpp"
#include "study/structured_solver.hpp"
#include "study/substrate_keys.hpp"
#include "coupling/slab_coupling.hpp"
#include "study/study_array.hpp"
#include "array/patch_band.hpp"
#include "study/band_network.hpp"
#include "study/band_networks.hpp"
#include "study/band_outputs.hpp"
#include "study/band_patch.hpp"
#include "study/band_tables.hpp"

namespace study {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the run says besides its outputs: its progress line, and its notes and warnings,
// handed to the front end as they come and kept in the summary.
class RunLog {
 public:
  RunLog(const RunOptions& options, RunSummary& summary)
      : progress(options.progress_display, options.listener), on_diagnostic_(options.on_diagnostic), summary_(summary) {}
  void note(const std::string& text, Diagnostic::Topic topic = Diagnostic::Topic::general) {
    say({Diagnostic::Kind::note, topic, text});
  }
  void warn(Diagnostic::Topic topic, const std::string& text) { say({Diagnostic::Kind::warning, topic, text}); }
  RunSummary& summary() { return summary_; }

  Progress progress;

 private:
  void say(Diagnostic d) {
    if (on_diagnostic_) on_diagnostic_(d);
    summary_.diagnostics.push_back(std::move(d));
  }
  const std::function<void(const Diagnostic&)>& on_diagnostic_;
  RunSummary& summary_;
};

const coupling::ElementModelSteps& model_steps(const Element& e) {
  return coupling::element_model(e.model).steps();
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
                       RunLog& log) {
  for (std::size_t d = 0; d < reports.size(); ++d) {
    const structured::IterativeReport& r = reports[d];
    char line[200];
    std::snprintf(line, sizeof line, "direction %zu: GMRES, %d iterations, relative residual %.2e", first + d + 1,
                  r.iterations, r.relative_residual);
    log.note(line, Diagnostic::Topic::convergence);
    if (!r.converged) {
      std::snprintf(line, sizeof line,
                    "direction %zu did not reach the residual %.1e ([solver] residual) in %d iterations: "
                    "its currents are those reached, residual %.2e",
                    first + d + 1, residual, r.iterations, r.relative_residual);
      log.warn(Diagnostic::Topic::convergence, line);
    }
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
                         const array::ElementPattern& element, const files::CurrentModel& model,
                         CoupledSolver& solver, int threads, int exact_limit, const structured::LatticeSites* lattice,
                         const std::string& passive_element_name, RunLog& log) {
  const array::NetworkPassivity p = array::network_passivity(network, threads, exact_limit);
  const std::vector<numeric::Complex> b = layout.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  solver.solve(b, x, 1);
  array::FigureOptions options;
  options.threads = threads;
  array::RadiatingArray radiating{&layout, element, x};
  // On a flat lattice the far field's hemisphere integral from one FFT of the currents.
  std::optional<structured::LatticeSpectrum> spectrum;
  if (lattice) {
    spectrum.emplace(*lattice, x, model.k, threads);
    radiating.array_sum = [&spectrum](const pattern::Direction& d) { return spectrum->sum(d.u, d.v); };
  }
  const array::PowerAgreement a = array::power_agreement(radiating, network, options);
  log.note(network_power_note(p, a), Diagnostic::Topic::passivity);
  if (const std::optional<std::string> warning = array::passivity_warning(p))
    log.warn(Diagnostic::Topic::passivity, *warning + " It is chosen by " + passive_element_name + ".");
}

// The study's element in the array layer's parameters.
array::ElementParameters element_parameters(const Element& el) {
  return {el.length, el.width, el.pol, el.points_per_edge, el.ratio_db, el.conductance};
}

// The overlap warning of the study's patches on `array`, nothing when no two touch.
std::optional<std::string> study_overlap(const Study& study, const files::ArrayFile& array) {
  const Element& el = study.element;
  return patch_overlap_warning(array, array::patch_in_metres(element_parameters(el), el.metres_per_unit),
                               !coupling::element_model(el.model).has_width);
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
void check_study_array(const Study& study, const files::ArrayFile& array, RunLog& log) {
  const int n = array.element_count();
  // Coupling is computed only by a fill; the programs' files, or none, give it.
  if (study.source.kind == MatrixSource::Kind::fill) {
    if (const auto pair = files::find_coincident_elements(array)) {
      throw StudyError(study.file + ": [array]: elements " + std::to_string(pair->first) + " and " +
                       std::to_string(pair->second) + " are at the same position; their coupling is not defined");
    }
    if (const auto overlap = study_overlap(study, array)) log.warn(Diagnostic::Topic::overlap, *overlap);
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

// The memory check of the compressed path: its estimate of the compressed matrix and the
// working storage, against the available memory, said on the progress line. Throws
// MemoryRefusal.
void check_compressed_memory(const Study& study, const RunOptions& options, std::optional<std::uint64_t> available,
                             int n, RunLog& log) {
  if (options.check_memory) return options.check_memory(study, n);
  const MemoryNeed need = compressed_memory_need(study, n);
  log.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed (compressed matrix " +
                bytes_text(need.matrices) + ", estimated)" +
                (available ? ", " + bytes_text(*available) + " available" : std::string()));
  if (!available) return;
  if (const auto refusal = compressed_memory_refusal(need, *available, n)) throw MemoryRefusal(*refusal);
}

// What a factors file of this study must have been saved for.
files::FactorsHeader factors_header(const Study& study, const files::ArrayFile& array, float gnorm) {
  const Element& e = study.element;
  files::FactorsHeader h;
  files::FactorsOrigin& o = h.origin;
  o.model = coupling::element_model(e.model).name;
  o.length = e.length, o.width = e.width, o.metres_per_unit = e.metres_per_unit, o.pol = e.pol;
  o.points_per_edge = e.points_per_edge, o.ratio_db = e.ratio_db, o.fnorm = e.fnorm;
  o.frequency_ghz = array.frequency_ghz();
  o.self_conductance = e.conductance == coupling::SelfConductance::radiated ? "radiated" : "closed_form";
  const auto n = static_cast<std::size_t>(array.element_count());
  o.x.resize(n), o.y.resize(n), o.z.resize(n);
  array::element_positions(array, o.x, o.y, o.z);
  h.gnorm = gnorm;
  return h;
}

// A pivot tiny beside the matrix entries leaves the solves little but rounding: the study
// goes on, with the warning the programs give.
void warn_of_tiny_pivot(numeric::PivotRatio p, RunLog& log) {
  constexpr float kTinyPivotRatio = 64.0f * 1.1920929e-7f;  // the set-up stage's bound
  if (!(p.ratio < kTinyPivotRatio) || p.ratio == 0.0f) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.2E", static_cast<double>(p.ratio));
  log.note(std::string("the factorisation met a pivot of ") + text + " times the largest matrix entry (element " +
               std::to_string(p.column) + "): the matrix is nearly singular and the currents may be meaningless",
           Diagnostic::Topic::singular);
}

// The matrix and its factors from the programs' coupling-matrix file; the FNORM it was
// saved at, warned of when the study's differs and is to be used.
float programs_matrix(const Study& study, const RunOptions& options, LocalSolver& solver, RunLog& log) {
  const std::string& file = study.source.matrix_file;
  log.progress.begin("matrix and factors from " + file);
  const float saved = solver.load_programs_matrix(file).fnorm;
  log.summary().fill = log.progress.end();
  if (!study.source.fnorm_of_matrix_file && saved != study.element.fnorm) {
    // The matrix holds the coupling at its own frequency; the scan is phased at the other.
    log.warn(Diagnostic::Topic::frequency, "warning: the matrix '" + file + "' was saved at normalised frequency " +
                                               files::value_text(saved) + ", not " + options.fnorm_name + " " +
                                               files::value_text(study.element.fnorm));
  }
  return saved;
}

// The matrix and its factors: loaded from a factors file, or filled and factorised (and
// saved when the study asks).
void matrix_of_study(const Study& study, const files::ArrayFile& array, const coupling::FillPreparation& fill,
                     CoupledSolver& solver, RunLog& log) {
  Progress& progress = log.progress;
  StageTimes& times = log.summary();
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
        ++log.summary().singular_rows;
        log.note("a row of the admittance matrix is all zeros (element " + std::to_string(element) + ")",
                 Diagnostic::Topic::singular);
      },
      progress.thousandths());
  times.factorisation = progress.end();
  warn_of_tiny_pivot(solver.pivot_ratio(), log);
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
  const files::CurrentModel& model;
  const array::ArrayLayout& layout;
  CoupledSolver& solver;
  const array::NetworkSolver& network;
  OutputSink& out;
  RunLog& log;
  Progress& progress;
  StageTimes& times;
  std::vector<float> pos_x, pos_y, pos_z;
  StructuredSolver* lattice_solver = nullptr;                 // on the structured path
  CompressedSolver* compressed_solver = nullptr;              // on the compressed path
  const structured::LatticeSites* pattern_lattice = nullptr;  // patterns by the lattice's FFT
  std::optional<numeric::Complex> beam_reference{};           // behind the ports, for the realized gain
  float steering_fnorm = 0.0f;  // phase shifters set at another frequency; 0: the study's FNORM
};

// The excitations of directions [first, first + count) solved into x (coupled or free),
// each normalised to unit total power; whether each could be normalised.
std::vector<bool> solve_batch(DirectionRun& run, std::size_t first, std::size_t count, std::vector<numeric::Complex>& x) {
  const Study& study = run.study;
  BatchSolve solve;
  if (study.scan.coupled)
    solve = [&run](std::span<const numeric::Complex> b, std::span<numeric::Complex> xs, int n) {
      const auto solve_start = std::chrono::steady_clock::now();
      run.solver.solve(b, xs, n);
      run.times.solves += seconds_since(solve_start);
    };
  const std::vector<bool> normalised =
      solve_scan_batch(run.array, run.steering_fnorm > 0.0f ? run.steering_fnorm : study.element.fnorm,
                       study.scan.phase_bits,
                       std::span(study.scan.directions).subspan(first, count), solve, x);
  if (run.lattice_solver && study.scan.coupled) {
    report_iterations(run.lattice_solver->reports(), first, study.solver.residual, run.log);
    run.lattice_solver->note_scan_directions(first);
  }
  if (run.compressed_solver && study.scan.coupled) {
    report_iterations(run.compressed_solver->reports(), first, study.solver.residual, run.log);
    note_unconverged_directions(run.compressed_solver->reports(), first, study.solver.residual,
                                run.log.summary().unconverged);
  }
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
  if (!normalised) run.log.note("all element currents are zero: not normalised");
  for (std::size_t i = 0; i < un; ++i) pattern::PMAGC(xd[i], db[i], degrees[i]);
  run.out.currents(xd, db, degrees);
  float eff = 1.0f;
  if (study.analyses.efficiency_mode > 0) {
    eff = efficiency.value_or(1.0f);
    run.out.efficiency(efficiency);
  }
  const auto pattern_start = std::chrono::steady_clock::now();
  if (const auto& figures = study.analyses.beam_figures; figures && computed_for(figures->directions, k)) {
    if (!normalised)
      throw NothingRadiates(study.file + ": [analyses.beam_figures]: scan direction " + std::to_string(k + 1) +
                                ": every element current is zero: nothing radiates",
                            "every element current is zero: nothing radiates");
    // The realized gain from the power the ports accept.
    const AnalysisInputs in{study, run.layout, run.network, run.model, nullptr, run.pattern_lattice};
    beam_figures_of_direction(in, k, xd, eff, run.beam_reference, run.out);
  }
  const float root = std::sqrt(eff);
  for (numeric::Complex& xi : xd) xi = xi * root;
  const PatternInputs in{run.model,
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

// The analyses that follow the scan directions, each module of the registry the study
// asks for in its order; each begins its stage of the progress line (or the runner does),
// and the line ends it.
void analyses_after_directions(DirectionRun& run) {
  const Study& study = run.study;
  const std::span<const AnalysisModule> modules = analysis_modules();
  const bool solving = std::any_of(modules.begin(), modules.end(),
                                   [&](const AnalysisModule& m) { return m.solves && m.asked(study.analyses); });
  // An uncoupled study's elements see only their own matched sources (held in O(N) on
  // the structured path).
  const int n = run.array.element_count();
  std::unique_ptr<array::NetworkSolver> uncoupled;
  if (!study.scan.coupled && solving)
    uncoupled = run.lattice_solver || run.compressed_solver ? uncoupled_lattice_network(n)
                                                        : std::make_unique<array::CoupledNetwork>(array::CoupledNetwork::uncoupled(n));
  const array::NetworkSolver& solved = uncoupled ? *uncoupled : run.network;
  for (const AnalysisModule& m : modules) {
    if (!m.asked(study.analyses)) continue;
    if (m.stage != nullptr) run.progress.begin(m.stage);
    const AnalysisInputs in{study,         run.layout,  solved,     run.model, &run.progress, run.pattern_lattice,
                            &run.network, &run.array, run.progress.thousandths()};
    m.run(in, run.out);
    (m.sweep ? run.times.sweep : run.times.analyses) += run.progress.end();
  }
}

}  // namespace

coupling::FillPreparation prepare_study_fill(const Study& study, const files::ArrayFile& array) {
  const Element& e = study.element;
  const array::ElementParameters parameters = element_parameters(e);
  try {
    check_element_parameters(model_steps(e), parameters, e.metres_per_unit, array.frequency_ghz(), e.fnorm);
  } catch (const ElementParameterError& x) {
    throw ElementRefusal(study.file + ": [element] " + x.key() + " = " + files::value_text(x.value()) + ": " +
                             x.refusal(),
                         x.key(), x.value(), x.refusal());
  }
  // The element current model goes through a scratch file of the run's own, never into
  // the user's output folder; it is removed once read back.
  files::PrivateScratch scratch("arraystudy");
  coupling::FillPreparation fill = coupling::prepare_fill(
      model_steps(e), array, e.fnorm, array::patch_in_metres(parameters, e.metres_per_unit), scratch.file("element.cur"));
  if (study.substrate) {
    // The operating wavelength as the element models hold the speed of light (metres per ns).
    const double wavelength = static_cast<double>(numeric::kLightSpeed) /
                              (static_cast<double>(array.frequency_ghz()) * static_cast<double>(e.fnorm));
    coupling::attach_slab(fill, substrate_slab(*study.substrate, study.file, wavelength), study.threads);
  }
  return fill;
}


namespace {

bool filled(const Study& study) { return study.source.kind == MatrixSource::Kind::fill; }

// A lattice is checked before it is built (an array file once it is read).
void check_lattice_memory(const Study& study, const RunOptions& options, std::optional<std::uint64_t> available) {
  if (study.array.file || !filled(study)) return;
  const std::int64_t sites = static_cast<std::int64_t>(study.array.lattice.rows) * study.array.lattice.columns;
  if (!may_be_structured(study, sites)) check_memory_of(study, options, available, sites);
}

// The structured path weighed as the dense one: refused before the fill when it does not fit.
void check_structured_memory(const Study& study, const structured::LatticeSites& lattice, int n,
                             std::uint64_t available, RunLog& log) {
  const MemoryNeed need = structured_memory_need(study, n, lattice.extent1, lattice.extent2);
  if (const auto refusal = memory_refusal(need, available, n)) throw MemoryRefusal(*refusal);
  log.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed, " + bytes_text(available) +
           " available");
}

// The path of the coupled solve, said to the user with its reason, and the memory check
// of the dense path: nothing of size N^2 is allocated before it (nor at all on the
// structured path). A matrix the study does not fill is the one it is given, or none.
PathChoice choose_solve_path(const Study& study, const RunOptions& options, const files::ArrayFile& array,
                             std::optional<std::uint64_t> available, RunLog& log) {
  const int n = array.element_count();
  if (study.source.kind == MatrixSource::Kind::programs_files) return {false, "dense: the programs' matrix file", {}};
  if (study.source.kind == MatrixSource::Kind::none) return {false, "uncoupled: no matrix", {}};
  PathChoice path = options.make_solver ? PathChoice{false, "dense: the solver given", {}} : choose_path(study, array);
  log.note(path.why);
  log.summary().solver_path = path.why;
  if (path.compressed) check_compressed_memory(study, options, available, n, log);
  if (!path.structured && !path.compressed) check_memory_of(study, options, available, n);
  else if (path.structured && available) check_structured_memory(study, path.lattice, n, *available, log);
  if (!options.check_memory && !path.structured && !path.compressed) {
    const MemoryNeed need = memory_need(study, n);
    log.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed" +
             (available ? ", " + bytes_text(*available) + " available" : std::string()));
  }
  return path;
}

// The solver of the path: the front end's, the structured one, the compressed one, or the
// one-machine solver.
std::unique_ptr<CoupledSolver> make_solver(const Study& study, const RunOptions& options, const PathChoice& path,
                                           int n, StructuredSolver*& lattice_solver,
                                           CompressedSolver*& compressed_solver, RunLog& log) {
  if (study.source.kind == MatrixSource::Kind::none) return std::make_unique<UncoupledSolver>(n);
  if (options.make_solver && filled(study)) {
    if (study.substrate)
      throw StudyError(study.file + ": [substrate]: the coupling through the slab is filled on one machine for now "
                                    "(the dense path), not by the processes of a distributed run");
    return options.make_solver(n, study.threads);
  }
  if (path.compressed) {
    auto solver = std::make_unique<CompressedSolver>(study.solver, study.threads);
    compressed_solver = solver.get();
    compressed_solver->on_unconverged([&log](const std::string& text) { log.warn(Diagnostic::Topic::convergence, text); });
    return solver;
  }
  if (path.structured) {
    auto structured_solver = std::make_unique<StructuredSolver>(path.lattice, study.solver, study.threads);
    lattice_solver = structured_solver.get();
    lattice_solver->on_unconverged([&log](const std::string& text) { log.warn(Diagnostic::Topic::convergence, text); });
    return structured_solver;
  }
  return std::make_unique<LocalSolver>(n, study.threads);
}

// The element pattern of the network's check: the current model when there is one, else
// the ideal element the beam figures radiate with.
array::ElementPattern checked_element(const Study& study, const files::CurrentModel& model, bool has_model) {
  if (has_model) return array::ElementPattern::of_model(model);
  return element_pattern(study.analyses.beam_figures ? study.analyses.beam_figures->element
                                                     : defaults::kElementPatternWithoutModel,
                         model);
}

// The array and its matrix as the study's source gives them, ready for the scan.
struct PreparedRun {
  explicit PreparedRun(files::ArrayFile built) : array(std::move(built)) {}
  files::ArrayFile array;
  PathChoice path;
  files::CurrentModel model;
  bool has_model = false;
  StructuredSolver* lattice_solver = nullptr;
  CompressedSolver* compressed_solver = nullptr;
  std::unique_ptr<CoupledSolver> solver;
};

// The matrix with the run's factors to the sink, at the operating frequency (the array
// file's frequency times FNORM). The Touchstone export, which solves with those factors,
// is a stage of the run's progress of its own.
void give_matrix(const Study& study, const files::ArrayFile& array, const array::FactorisedMatrix& matrix,
                 OutputSink& out, RunLog& log) {
  const float frequency_ghz = array.frequency_ghz() * study.element.fnorm;
  if (!study.outputs.touchstone) {
    out.factorised_matrix(matrix, frequency_ghz, study.threads, {});
    return;
  }
  log.progress.begin("Touchstone export");
  out.factorised_matrix(matrix, frequency_ghz, study.threads, log.progress.thousandths());
  log.progress.end();
}

// The scan directions, the analyses and the outputs of a study whose matrix is in `run`.
void scan_and_analyse(const Study& study, const RunOptions& options, PreparedRun& run, OutputSink& out, RunLog& log,
                      float steering_fnorm = 0.0f) {
  const files::ArrayFile& array = run.array;
  const int n = array.element_count();
  CoupledSolver& solver = *run.solver;
  const std::optional<array::CoupledNetwork> whole = solver.local_network();
  const std::optional<array::FactorisedMatrix> matrix =
      whole ? std::optional<array::FactorisedMatrix>(whole->matrix()) : std::nullopt;
  require_whole_matrix(study, whole.has_value());
  const std::unique_ptr<array::NetworkSolver> network = solver.network();

  // Refused before any output is started, so that no file holds the entries that are not finite.
  if (matrix) require_finite_study_matrix(study, array, matrix->y);
  out.start(n);
  if (matrix) give_matrix(study, array, *matrix, out, log);
  // The array as the array analyses read it.
  array::ArrayLayout layout = array::ArrayLayout::from_file(array, study.element.fnorm, study.scan.phase_bits);
  layout.steering_fnorm = steering_fnorm;
  // Asked for ([analyses] network_check = true), a flat lattice on the structured path is
  // checked at any size: Lanczos over FFT products and, beyond kNetworkCheckLimit, the far
  // field from the lattice's FFT (below it the element sum, as before).
  const std::optional<bool> asked = study.analyses.network_check;
  bool flat_lattice = run.lattice_solver != nullptr && asked.value_or(false);
  for (int i = 1; flat_lattice && i <= n; ++i) flat_lattice = array.element(i).z == 0.0f;
  StageTimes& times = log.summary();
  const auto check_start = std::chrono::steady_clock::now();
  if (!options.network_check || study.source.kind == MatrixSource::Kind::none) {
    // The front end asks for no check, or the elements are uncoupled: nothing to check.
  } else if (asked == false) {
    log.note("network check left out ([analyses] network_check = false)");
  } else if (matrix || n <= kNetworkCheckLimit || flat_lattice) {
    check_network_power(*network, layout, checked_element(study, run.model, run.has_model), run.model, solver,
                        study.threads, run.lattice_solver || run.compressed_solver ? 0 : array::kExactPassivityLimit,
                        flat_lattice && n > kNetworkCheckLimit ? &run.path.lattice : nullptr,
                        options.passive_element_name, log);
  } else {
    log.note("network check left out: " + std::to_string(n) + " elements, more than " +
             std::to_string(kNetworkCheckLimit) + " without the whole matrix in one memory" +
             (run.lattice_solver ? " ([analyses] network_check = true checks it on the lattice)" : ""));
  }
  times.network_check = seconds_since(check_start);
  const auto un = static_cast<std::size_t>(n);
  DirectionRun directions{study, array, run.model, layout, solver, *network, out, log, log.progress, times,
                          std::vector<float>(un), std::vector<float>(un), std::vector<float>(un)};
  array::element_positions(array, directions.pos_x, directions.pos_y, directions.pos_z);
  directions.steering_fnorm = steering_fnorm;
  directions.lattice_solver = run.lattice_solver;
  directions.compressed_solver = run.compressed_solver;
  const bool flat =
      std::all_of(directions.pos_z.begin(), directions.pos_z.end(), [](float z) { return z == 0.0f; });
  if (run.lattice_solver && flat) directions.pattern_lattice = &run.path.lattice;

  if (out.wants_directions()) {
    if (study.analyses.beam_figures)
      directions.beam_reference = beam_figures_reference({study, layout, *network, run.model});
    log.progress.begin("scan directions");
    scan_directions(directions);
    times.directions = log.progress.end();
  }
  analyses_after_directions(directions);
  if (run.lattice_solver) times.unconverged = run.lattice_solver->unconverged();
  out.finish();
}

// The positions of the array's elements in metres (the file's are radians at its
// frequency); the patches in ohms lie on one ground plane, so every z must be 0.
void positions_in_metres(const Study& study, const files::ArrayFile& array, std::vector<float>& x,
                         std::vector<float>& y) {
  const auto n = static_cast<std::size_t>(array.element_count());
  std::vector<float> z(n);
  x.resize(n), y.resize(n);
  array::element_positions(array, x, y, z);
  for (std::size_t i = 0; i < n; ++i)
    if (z[i] != 0.0f)
      throw StudyError(study.file + ": [element.patch]: the patches in ohms lie on one ground plane, and element " +
                       std::to_string(i + 1) + " is at z = " + files::value_text(z[i]) + " rad");
  const double k_file = 2.0 * 3.141592653589793 * array.frequency_ghz() / coupling::kLightSpeedExact;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(x[i] / k_file);
    y[i] = static_cast<float>(y[i] / k_file);
  }
}

// The patch in ohms in words: its geometry, resonance, Q and feed.
std::string patch_note(const Study& study, const array::PatchElementInOhms& patch) {
  const array::PatchDesign& d = patch.design();
  char text[400];
  std::snprintf(text, sizeof text,
                "patch in ohms: W %.4g mm x L %.4g mm on eps_r %.4g, h %.4g mm, tan delta %.3g, %s; resonance "
                "%.6g GHz, Q %.3g (radiation %.3g); %s feed at %.4g mm; ports of %.6g ohm",
                d.patch.width_m * 1e3, d.patch.length_m * 1e3, d.patch.substrate.eps_r, d.patch.substrate.height_m * 1e3,
                d.patch.substrate.tan_delta,
                study.element.patch->conductivity ? ("conductors " + files::value_text(*study.element.patch->conductivity) + " S/m").c_str()
                                                  : "perfect conductors",
                patch.cavity().f_r_ghz, patch.total_q(), patch.radiation_q(),
                d.feed.kind == array::FeedKind::probe ? "probe" : "inset", d.feed.position_m * 1e3, d.port_ohm);
  return text;
}

// One frequency of a band study: its matrix (the patch's network in ohms, or the element
// model's fill at this FNORM) and factors into `run`.
std::optional<array::PatchArrayNetwork> matrix_at_frequency(const Study& at, const RunOptions& options,
                                                            PreparedRun& run, const BandNetworks* networks,
                                                            double f_ghz, RunLog& log) {
  const int n = run.array.element_count();
  if (!networks) {
    run.solver = make_solver(at, options, run.path, n, run.lattice_solver, run.compressed_solver, log);
    const coupling::FillPreparation fill = prepare_study_fill(at, run.array);
    run.model = fill.model;
    run.has_model = true;
    matrix_of_study(at, run.array, fill, *run.solver, log);
    return std::nullopt;
  }
  log.progress.begin("band network");
  array::PatchArrayNetwork net = networks->at(f_ghz);
  log.summary().fill += log.progress.end();
  auto solver = std::make_unique<BandSolver>(net, at.threads);
  log.progress.begin("factorisation");
  solver->factorise([&](int) { ++log.summary().singular_rows; }, log.progress.thousandths());
  log.summary().factorisation += log.progress.end();
  warn_of_tiny_pivot(solver->pivot_ratio(), log);
  run.solver = std::move(solver);
  run.model = prepare_study_fill(at, run.array).model;  // the element pattern at this frequency
  run.has_model = true;
  return net;
}

// The memory of the patch in ohms: the dense path's matrix and factors (single
// precision), the products' matrix P beside them, the network in ohms in double precision
// twice over while it is made, the anchors of the band's coupling (a triangle of each, and
// the distances and phases of a sweep) and, for the Touchstone file, the factors of one
// frequency in double precision. Throws MemoryRefusal.
void check_patch_memory(const Study& study, const RunOptions& options, std::optional<std::uint64_t> available, int n,
                        RunLog& log) {
  if (options.check_memory) return options.check_memory(study, n);
  MemoryNeed need = memory_need(study, n);
  const std::uint64_t entries = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  const std::uint64_t anchors = 9;  // the most the band's width asks, and the interpolation's check
  need.matrices += entries * (8 + 2 * 16 + (study.outputs.touchstone ? 16 : 0)) + entries / 2 * (8 * anchors + 40);
  need.matrices_are = "the port matrix, its factors and products, the network in ohms and the band's anchors";
  log.note(std::to_string(n) + " elements, " + bytes_text(need.total()) + " needed" +
           (available ? ", " + bytes_text(*available) + " available" : std::string()));
  if (!available) return;
  if (const auto refusal = memory_refusal(need, *available, n)) throw MemoryRefusal(*refusal);
}

// A band study: each frequency run through the same stages as a study of its own at
// FNORM = f / the array's frequency, steered as built; then the band's tables and, for the
// patch in ohms, its Touchstone file over the band.
void run_band(const Study& study, const RunOptions& options, PreparedRun& run, OutputSink& out, RunLog& log) {
  const double f_file = run.array.frequency_ghz();
  const std::vector<double> frequencies = study_frequencies(study, f_file);
  const array::SteeringAsBuilt steering = steering_as_built(study, f_file);
  std::vector<std::string> notes{steering_text(study, f_file)};
  std::optional<array::PatchElementInOhms> patch;
  std::optional<BandNetworks> networks;
  if (study.element.patch) {
    patch.emplace(patch_design(study));
    notes.push_back(patch_note(study, *patch));
    notes.push_back("admittances in units of the port's, 1/" + files::value_text(patch->design().port_ohm) +
                    " S: an element's isolated self admittance YMUT(m,m)/2 stands for the port's matched source, so "
                    "Gamma is against the port impedance; the efficiency is the share of the sources' available "
                    "power the ports accept");
    std::vector<float> x, y;
    positions_in_metres(study, run.array, x, y);
    log.progress.begin("band coupling");
    networks.emplace(*patch, std::move(x), std::move(y), frequencies, study.frequency.anchors, study.threads);
    log.summary().fill += log.progress.end();
    notes.push_back(networks->description());
  }
  for (const std::string& note : notes) log.note(note);
  out.begin_band(frequencies, notes);
  BandTables tables;
  const float steering_fnorm =
      steering.device == array::SteeringDevice::phase_shifters ? steering.design_fnorm : 0.0f;
  RunOptions each = options;
  // The network's check compares the far field's power with the ports' in the normalised
  // element's units; the patch in ohms has its losses and its own scale.
  if (patch) each.network_check = false;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    Study at = study;
    at.element.fnorm = static_cast<float>(frequencies[i] / f_file);
    at.frequency = {};
    if (patch) at.outputs.touchstone = false;  // over the band in ohms, below
    out.begin_frequency(i, frequencies[i]);
    const std::optional<array::PatchArrayNetwork> net =
        matrix_at_frequency(at, options, run, networks ? &*networks : nullptr, frequencies[i], log);
    // The stages each frequency times anew are the band's sums.
    const double directions = log.summary().directions, check = log.summary().network_check;
    scan_and_analyse(at, each, run, out, log, steering_fnorm);
    log.summary().directions += directions;
    log.summary().network_check += check;
    array::ArrayLayout layout = array::ArrayLayout::from_file(run.array, at.element.fnorm, at.scan.phase_bits);
    layout.steering_fnorm = steering_fnorm;
    const std::unique_ptr<array::NetworkSolver> network = run.solver->network();
    const ElementKind kind = at.analyses.beam_figures ? at.analyses.beam_figures->element : ElementKind::model;
    tables.add({frequencies[i], &layout, network.get(), element_pattern(kind, run.model), patch ? &*patch : nullptr,
                net ? &*net : nullptr, study.threads},
               at.scan.directions);
  }
  out.band_table("band_reflection", tables.reflection());
  out.band_table("band_gain", tables.gain());
  if (patch && study.outputs.touchstone) {
    files::touchstone_band::BandDescription d;
    const int n = run.array.element_count();
    log.note("Touchstone over the band: " + std::to_string(d.block_columns) + " columns of S at a time, " +
             bytes_text(files::touchstone_band::export_bytes(n, d.block_columns)) + " besides the network of one " +
             "frequency and its factors (" + bytes_text(3ull * 16ull * static_cast<std::uint64_t>(n) * n) + ")");
    d.source = "patch array in ohms, " + std::to_string(run.array.element_count()) + " ports, " + study.file;
    d.port_ohm = patch->design().port_ohm;
    const BandNetworks& band = *networks;
    const OneBlasThread one_thread;
    out.band_touchstone(run.array.element_count(), frequencies,
                        array::band_columns([&band](double f) { return band.at(f); }), d);
  }
  out.end_band();
}

// The stages of run(), told to `log`.
RunSummary run_stages(const Study& study, const RunOptions& options, OutputSink& out, RunSummary& summary, RunLog& log) {
  const std::optional<std::uint64_t> available = options.memory_limit ? options.memory_limit : available_memory();
  check_lattice_memory(study, options, available);

  log.progress.begin("array");
  PreparedRun run{build_array(study.array, study.file)};
  const int n = run.array.element_count();
  check_study_array(study, run.array, log);
  check_infinite_array_lattice(study, run.array);
  summary.array = log.progress.end();

  if (is_band_study(study) && options.make_solver)
    throw StudyError(study.file + ": [frequency]: a band study runs on one machine");
  if (study.element.patch) {
    check_patch_memory(study, options, available, n, log);
    log.note("dense: the patch in ohms");
    log.summary().solver_path = "dense: the patch in ohms";
  } else {
    run.path = choose_solve_path(study, options, run.array, available, log);
  }
  if (is_band_study(study)) {
    run_band(study, options, run, out, log);
    return summary;
  }
  run.solver = make_solver(study, options, run.path, n, run.lattice_solver, run.compressed_solver, log);
  if (filled(study)) {
    const coupling::FillPreparation fill = prepare_study_fill(study, run.array);
    if (fill.slab) log.note(substrate_note(*fill.slab->slab, fill.model.k, fill.slab->surface_wave_share));
    run.model = fill.model;
    run.has_model = true;
    matrix_of_study(study, run.array, fill, *run.solver, log);
    if (run.compressed_solver) {
      try {
        run.compressed_solver->require_finite(study_overlap(study, run.array));
      } catch (const std::invalid_argument& x) {
        throw StudyError(study.file + ": [element]: " + x.what());
      }
      log.note(run.compressed_solver->summary());
    }
  } else if (study.source.current_file) {
    run.model = files::CURCOM(*study.source.current_file);
    run.has_model = true;
  }
  // A study the source changes: at the matrix file's FNORM, or uncoupled.
  std::optional<Study> changed;
  if (study.source.kind == MatrixSource::Kind::programs_files) {
    const float saved = programs_matrix(study, options, static_cast<LocalSolver&>(*run.solver), log);
    if (study.source.fnorm_of_matrix_file) (changed = study)->element.fnorm = saved;
  }
  if (study.source.kind == MatrixSource::Kind::none && study.scan.coupled) (changed = study)->scan.coupled = false;
  scan_and_analyse(changed ? *changed : study, options, run, out, log);
  return summary;
}

}  // namespace

RunSummary run(const Study& study, const RunOptions& options, OutputSink& out) {
  RunSummary summary;
  RunLog log(options, summary);
  try {
    return run_stages(study, options, out, summary, log);
  } catch (const std::bad_alloc&) {
    throw MemoryRefusal(out_of_memory_refusal(log.progress.stage(), log.progress.stage_ended()));
  }
}

RunSummary run_study(const Study& study, const RunOptions& options) {
  // Files' times come from a coarser clock than now(): a margin keeps every file of the run.
  const auto started = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
  std::unique_ptr<OutputSink> files;
  if (is_band_study(study)) files = std::make_unique<BandOutputs>(study);
  else files = std::make_unique<StudyOutputs>(study);
  RunSummary summary = run(study, options, *files);
  mark_unconverged_outputs(study, summary.unconverged, started);
  std::vector<std::string> warnings;
  for (const Diagnostic& d : summary.diagnostics)
    if (d.kind == Diagnostic::Kind::warning) warnings.push_back(d.text);
  write_run_warnings(study, warnings);
  return summary;
}

}  // namespace study
