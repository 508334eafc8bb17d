#include "driver/setup_stage.hpp"

#include <cmath>

#include "coupling/element_array.hpp"
#include "driver/progress_line.hpp"
#include "driver/scan_stage.hpp"
#include "driver/singular_pause.hpp"
#include "console/units.hpp"
#include "files/current_file.hpp"
#include "files/binary_file.hpp"
#include "files/fatal_error.hpp"
#include "files/matrix_file.hpp"
#include "numeric/lu_solver.hpp"

namespace driver {
namespace {

// The parts of the files of one array among the run's files.
constexpr const char* kArrayPart = "the array file";
constexpr const char* kMatrixPart = "the matrix file";
constexpr const char* kCurrentPart = "the element-current file";

// Pivots below this share of the largest matrix entry (64 units of the REAL precision)
// are reported as tiny.
constexpr float kTinyPivotRatio = 64.0f * 1.1920929e-7f;

// The operating frequency must lie within the bounds the computation can carry.
std::optional<std::string> operating_frequency_refusal(float file_ghz, float fnorm) {
  const float f = file_ghz * fnorm;
  if (f >= capacity::kLowestFrequencyGHz && f <= capacity::kHighestFrequencyGHz) return std::nullopt;
  return console::refusal("(' The normalized frequency ',1P,E10.3,' gives ',E10.3,' GHz; operating frequencies are ',"
                          "E8.1,' to ',E8.1,' GHz')",
                          fnorm, f, capacity::kLowestFrequencyGHz, capacity::kHighestFrequencyGHz);
}

// Loads a saved matrix and its element currents (reuse answered 1).
void load_saved_matrix(Run& run) {
  RunState& s = run.state;
  run.dialogue.say("(' Enter matrix file ',$)");
  const console::FileNameAnswer matrix_name = run.dialogue.read_file_name();
  const files::MatrixFileHeader header = s.study.load_matrix(matrix_name.path());
  run.report.write("(/,' Matrix file: ',A40,/,' Number of elements: ',I4)", matrix_name.field, header.nel);
  run.dialogue.run_files().note(kMatrixPart, matrix_name.path());

  run.dialogue.say("(' Enter element current file ',$)");
  const console::FileNameAnswer current_name = run.dialogue.read_file_name();
  s.study.load_current_model(current_name.path());
  run.report.write("(' Element current file: ',A40)", current_name.field);
  run.dialogue.run_files().note(kCurrentPart, current_name.path());
}

// " Enter Name of ZENTA File ": opens the array definition file. When the matrix is to
// be computed, an array with two elements at one position is refused and the name asked
// again (the coupling of two coincident elements is not defined).
files::ArrayFile open_array_file(Run& run, bool matrix_computed) {
  console::Dialogue& d = run.dialogue;
  files::ArrayFile opened = d.ask_until_valid(
      [&] {
        d.say("(' Enter Name of ZENTA File ',$)");
        return files::ArrayFile::open(d.read_file_name().path());
      },
      [&](const files::ArrayFile& array) -> std::optional<std::string> {
        if (!matrix_computed) return std::nullopt;
        const auto pair = files::find_coincident_elements(array);
        if (!pair) return std::nullopt;
        return console::refusal("(' Elements ',I4,' and ',I4,' of the array file are at the same position;',/,"
                                "' their coupling is not defined. Name another array file.')",
                                pair->first, pair->second);
      });
  d.run_files().note(kArrayPart, opened.name());
  return opened;
}

// The element parameters and the normalized frequency of a matrix to be filled for
// `array`, and the parameter block of the report.
struct FillParameters {
  array::ElementParameters element;
  float fnorm = 0.0f;
};

FillParameters ask_element_parameters(Run& run, const files::ArrayFile& array) {
  FillParameters asked = {run.state.study.element(), 0.0f};
  array::ElementParameters& e = asked.element;
  console::Dialogue& d = run.dialogue;
  // A patch without length or width has no edge currents: the fill would give NaNs.
  auto patch_size_refusal = [](float length, float width) {
    return length > 0.0f && width > 0.0f
               ? std::nullopt
               : console::refusal("(' The patch length and width must be positive; got ',1P,E10.3,',',E10.3)",
                                  length, width);
  };
  if (run.program.element_model.has_width) {
    std::tie(e.length, e.width) = d.ask_until_valid(
        [&] {
          d.say("(' Enter effective patch length, width  ',$)");
          return d.read<float, float>();
        },
        [&](const std::tuple<float, float>& a) { return patch_size_refusal(std::get<0>(a), std::get<1>(a)); });
  } else {
    e.length = d.ask_until_valid(
        [&] {
          d.say("(' Enter effective patch length  ',$)");
          return d.read_real();
        },
        [](float length) {
          return length > 0.0f ? std::nullopt
                               : console::refusal("(' The patch length must be positive; got ',1P,E10.3)", length);
        });
  }
  d.say("(' Enter pol. 0 Linear, -1 RHC, +1 LHC, 2 H-plane ',$)");
  e.pol = d.read_real();
  e.npts = d.ask_until_valid(
      [&] {
        d.say("(' Enter points in edge integrals ',$)");
        return d.read_int();
      },
      [](int npts) {
        return npts >= 1 && npts <= capacity::kMaxPointsPerEdge
                   ? std::nullopt
                   : console::refusal("(' Points in edge integrals must be 1 to ',I0)", capacity::kMaxPointsPerEdge);
      });
  d.say("(' Enter ratio of currents on opposite edges dB ',$)");
  e.ratio_db = d.read_real();
  asked.fnorm = d.ask_until_valid(
      [&] {
        d.say("(' Enter normalized frequency ',$)");
        return d.read_real();
      },
      [&](float fnorm) {
        if (!(fnorm > 0.0f) || !std::isfinite(fnorm)) return console::refusal("(' The normalized frequency must be positive')");
        return operating_frequency_refusal(array.frequency_ghz(), fnorm);
      });
  run.program.parameter_block(run.report, e, console::length_unit(run.state.units).label, asked.fnorm);
  return asked;
}

// Patches that overlap have no physical coupling: the matrix is computed, with a warning.
void warn_of_overlaps(Run& run, const files::ArrayFile& array, const coupling::PatchElement& patch) {
  const float width = run.program.element_model.has_width ? patch.width_m : patch.length_m;
  const auto pair = coupling::find_overlapping_patches(coupling::element_positions_m(array), patch.length_m, width);
  if (!pair) return;
  run.dialogue.message("(' Elements ',I4,' and ',I4,' are closer than the patch size: their patches overlap',/,"
                       "' and the coupling computed for them has no physical meaning.')",
                       pair->first, pair->second);
}

// A pivot tiny beside the matrix entries leaves the solves little but rounding: the run
// goes on, with a warning. (A row of zeros has been reported by the factorisation.)
void warn_of_tiny_pivot(Run& run) {
  const study::CouplingStudy& study = run.state.study;
  const numeric::PivotRatio p = numeric::smallest_pivot_ratio(study.ylu(), study.ymut(), study.size());
  if (!(p.ratio < kTinyPivotRatio) || p.ratio == 0.0f) return;
  run.dialogue.message("(' The factorisation met a pivot of ',1P,E9.2,' times the largest matrix entry',"
                       "' (column ',I0,'):',/,' the matrix is nearly singular and the currents may be meaningless.')",
                       p.ratio, p.column);
}

// Fills the matrix of `array` with the element model and factorises it (the study keeps
// the unfactorised matrix beside its factors).
void compute_matrix(Run& run, files::ArrayFile array, const FillParameters& asked) {
  RunState& s = run.state;
  const float metres = console::length_unit(s.units).metres;
  warn_of_overlaps(run, array, array::patch_in_metres(asked.element, metres));
  coupling::FillOptions options;
  options.progress = terminal_progress("Matrix fill");
  s.study.fill_matrix(std::move(array), run.program.element_model, asked.element, metres, asked.fnorm,
                      std::string(run.program.scratch_file), options);
  s.study.factorise(0, singular_row_pause(run.dialogue));
  warn_of_tiny_pivot(run);
}

// Saves a matrix that was not loaded in this pass, with its element currents.
void save_matrix(Run& run) {
  RunState& s = run.state;
  console::Dialogue& d = run.dialogue;
  // The matrix file replaces a file of that name as a whole, the current copy and the
  // adjusted array file are written into it: a folder, a FIFO or a device would be
  // replaced, or would hang the run, so such a name is asked again.
  const console::FileNameAnswer matrix_name =
      d.ask_output_name("(' Enter matrix file ',$)", {}, console::not_regular_refusal);
  // A link the user named is written through, as the programs always have.
  s.study.save_matrix(matrix_name.path(), files::LinkPolicy::follow);
  d.run_files().note(kMatrixPart, matrix_name.path());
  const console::FileNameAnswer current_name = d.ask_output_name("(' Enter element current file ',$)", {}, console::not_regular_refusal);
  // The currents belong to the matrix: they are copied from the file they were loaded from.
  s.study.save_current_file(current_name.path());
  d.run_files().note(kCurrentPart, current_name.path());
}

}  // namespace

void ask_efficiency_mode(Run& run) {
  run.dialogue.say("(' Enter array efficiency: 0 none, 1 uniform, 2 Tapered Distr. ',$)");
  run.state.effmode = run.dialogue.read_int();
}

bool set_up_array(Run& run) {
  RunState& s = run.state;
  // The files of the previous array are no longer this array's.
  for (const char* part : {kMatrixPart, kCurrentPart, kAdjustedArrayPart}) run.dialogue.run_files().forget(part);
  run.dialogue.say("(' Enter 1 to use previous matrix and inverse ',$)");
  const bool reuse = run.dialogue.read_int() == 1;
  if (reuse) load_saved_matrix(run);

  files::ArrayFile array = open_array_file(run, !reuse);
  const int nel = array.element_count();
  if (reuse && nel != s.study.size()) {
    run.console.write("(' Array elements ',I4,' do not match matrix: ',I4)", nel, s.study.size());
    return false;
  }
  if (reuse) {
    if (const auto refusal = operating_frequency_refusal(array.frequency_ghz(), s.study.fnorm())) {
      throw files::FatalError("format", array.name(),
                              "The matrix file's normalized frequency does not suit array file '" + array.name() +
                                  "':" + *refusal);
    }
  }
  run.report.write("(/,' Array: ',A40,/,' Number of elements: ',I4,' File Frequency (GHz): ',F9.4,/)",
                   console::file_name_answer(array.name()).field, nel, array.frequency_ghz());

  run.dialogue.say("(' Change of distribution only? ',$)");
  bool distribution_only = run.dialogue.nyes() == 1;
  if (distribution_only && s.study.matrix_order() != nel) {
    // Without a factorised matrix of this order in memory there is nothing to keep.
    run.dialogue.message("(' No matrix of ',I4,' elements in memory: it is computed.')", nel);
    distribution_only = false;
  }

  if (reuse || distribution_only) {
    s.study.set_array(std::move(array));
  } else {
    const FillParameters asked = ask_element_parameters(run, array);
    compute_matrix(run, std::move(array), asked);
  }
  if (!distribution_only) write_adjusted_array_file(run);

  s.operating_frequency = s.study.array().frequency_ghz() * s.study.fnorm();
  if (!reuse) save_matrix(run);
  return true;
}

}  // namespace driver
