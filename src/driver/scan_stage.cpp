/*
 * Turns a scan direction into element currents, working in place on the run's state. excite writes
 * the array's excitation to XCUR and copies it to BRHS; solve_coupled, when wanted, replaces XCUR
 * with the solution for that BRHS; normalise_currents then works on XCUR. Both entry points keep
 * this order, one saving the result as array coefficients, the other listing it and applying the
 * efficiency. An array must be open and its matrix in memory beforehand.
 */
#include "driver/scan_stage.hpp"

#include <cmath>

#include "array/coupled_solve.hpp"
#include "array/excitation.hpp"
#include "console/report_layouts.hpp"
#include "pattern/polarisation.hpp"

namespace driver {
namespace {

// The vector is sized for the largest array; only its first nel entries belong to the current one.
// Writing through the view changes XCUR itself.
std::span<numeric::Complex> currents(RunState& s) { return {s.xcur.data(), static_cast<std::size_t>(s.nel)}; }

// " Enter scan direction Theta, Phi, Phase bits (0 none) " with its report line; a bit
// count beyond what a phase shifter can have is refused and the direction asked again.
void ask_scan_direction(Run& run) {
  RunState& s = run.state;
  console::Dialogue& d = run.dialogue;
  std::tie(s.scan_theta, s.scan_phi, s.phase_bits) = d.ask_until_valid(
      [&] {
        d.say("(' Enter scan direction Theta, Phi, Phase bits (0 none) ',$)");
        return d.read<float, float, int>();
      },
      [](const std::tuple<float, float, int>& answer) {
        return std::get<2>(answer) <= array::kMaxPhaseBits
                   ? std::nullopt
                   : console::refusal("(' Phase shifters of more than ',I0,' bits are not taken')",
                                      array::kMaxPhaseBits);
      });
  run.report.write(console::layout::kScanLine, s.scan_theta, s.scan_phi,
                   s.phase_bits);
}

void report_zero_currents(Run& run) {
  run.to_console_and_report("(' All element currents are zero: they are listed as they are, not normalised.')");
}

// The coupled currents of the excitation in BRHS, in XCUR.
void solve_coupled(RunState& s) {
  array::solve_coupled(factorised_matrix(s), std::span<const numeric::Complex>(s.brhs.data(), currents(s).size()),
                       currents(s));
}

bool normalise_currents(RunState& s) { return array::normalise_currents(currents(s), s.pwr); }

}  // namespace

array::FactorisedMatrix factorised_matrix(const RunState& s) { return {s.ymut, s.ylu, s.pivrec, s.nel}; }

void excite(RunState& s, float theta, float phi, int bits) {
  const auto n = static_cast<std::size_t>(s.nel);
  array::form_excitation(*s.array, s.fnorm, theta, phi, bits, currents(s));
  // Without coupling XCUR is already the result; the copy keeps the right-hand side that
  // solve_coupled reads while it overwrites XCUR.
  std::copy_n(s.xcur.begin(), n, s.brhs.begin());
  array::element_positions(*s.array, std::span(s.pos_x.data(), n), std::span(s.pos_y.data(), n),
                           std::span(s.pos_z.data(), n));
}

void write_adjusted_array_file(Run& run) {
  RunState& s = run.state;
  run.dialogue.say("(' Write adjusted ZENTA file with mutual coupling? ',$)");
  if (run.dialogue.nyes() != 1) return;
  ask_scan_direction(run);
  excite(s, s.scan_theta, s.scan_phi, s.phase_bits);
  solve_coupled(s);
  if (!normalise_currents(s)) report_zero_currents(run);

  const console::FileNameAnswer name = run.dialogue.ask_output_name("(' Enter new file name for array coefficients ',$)");
  files::write_adjusted_copy(*s.array, currents(s), name.path());
  run.dialogue.run_files().note(kAdjustedArrayPart, name.path());
  run.dialogue.say("(' Use new array coefficients? ',$)");
  if (run.dialogue.nyes() == 1) {
    // Reopened from the file just written, so later calls of excite start from its coefficients
    // instead of the earlier ones.
    s.array = files::ArrayFile::open(name.path());
    run.dialogue.run_files().note("the array file", name.path());
  }
}

void scan_direction(Run& run) {
  RunState& s = run.state;
  ask_scan_direction(run);
  excite(s, s.scan_theta, s.scan_phi, s.phase_bits);
  run.dialogue.say("(' Include mutual coupling effects? ',$)");
  if (run.dialogue.nyes() == 1) solve_coupled(s);

  const bool normalised = normalise_currents(s);
  run.report.write(console::layout::kCurrentsHeading);
  if (!normalised) report_zero_currents(run);
  for (int i = 1; i <= s.nel; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    // The pattern tables serve here as scratch for the listed dB and phase; the next cut
    // overwrites them.
    pattern::PMAGC(s.xcur[k], s.pamp[k], s.pphs[k]);
    run.report.write(console::layout::kCurrentLine, i, s.xcur[k].re, s.xcur[k].im, s.pamp[k], s.pphs[k]);
  }

  // Comes after the listing, so the report shows the currents before the efficiency is applied.
  // Without a value the efficiency is 1 and the scaling below changes nothing.
  const std::optional<float> eff = array::coupled_efficiency(s.effmode, s.ymut, currents(s));
  s.eff = eff.value_or(1.0f);
  if (s.effmode > 0 && eff) {
    run.to_console_and_report(console::layout::kEfficiencyLine, 10.0f * std::log10(s.eff));
  }
  // The efficiency is a power ratio and the currents are amplitudes, hence the root: 0.5 is listed
  // as -3.01 dB and scales each current by 0.707.
  const float root = std::sqrt(s.eff);
  for (numeric::Complex& x : currents(s)) x = x * root;
}

}  // namespace driver
