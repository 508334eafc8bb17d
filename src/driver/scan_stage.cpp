#include "driver/scan_stage.hpp"

#include <cmath>

#include "numeric/lu_solver.hpp"
#include "numeric/trig.hpp"
#include "pattern/polarisation.hpp"

namespace driver {
namespace {

constexpr float kDegree = 0.01745329f;  // degrees to radians as the scan stage converts them

// " Enter scan direction Theta, Phi, Phase bits (0 none) " with its report line; a bit
// count beyond what a phase shifter can have is refused and the direction asked again.
void ask_scan_direction(Run& run) {
  RunState& s = run.state;
  while (true) {
    run.dialogue.say("(' Enter scan direction Theta, Phi, Phase bits (0 none) ',$)");
    std::tie(s.scan_theta, s.scan_phi, s.phase_bits) = run.dialogue.read<float, float, int>();
    if (s.phase_bits <= kMaxPhaseBits) break;
    run.dialogue.message("(' Phase shifters of more than ',I0,' bits are not taken')", kMaxPhaseBits);
  }
  run.report.write("(/,' Scan (Theta, Phi): ',2F8.2,' Phase Shifter bits: ',I2)", s.scan_theta, s.scan_phi,
                   s.phase_bits);
}

void report_zero_currents(Run& run) {
  run.to_console_and_report("(' All element currents are zero: they are listed as they are, not normalised.')");
}

}  // namespace

float QUPHS(float phase, int bits) {
  const float two_pi = 6.2831855f;
  const float dtr = two_pi / 360.0f;
  const float r = phase - two_pi * std::trunc(phase / two_pi);
  float d = r / dtr;
  if (std::fabs(d) > 180.0f) d = d < 0.0f ? d + 360.0f : d - 360.0f;
  const bool negative = d < 0.0f;
  const float a = std::fabs(d);
  float q = 0.0f;
  if (bits == 1) {
    if (a > 90.0f) q = 180.0f;
  } else {
    const int n = 1 << (bits - 1);
    const float step = 180.0f / static_cast<float>(n);
    for (int k = 1; k <= n; ++k)
      if ((static_cast<float>(k) - 0.5f) * step < a) q = static_cast<float>(k) * step;
  }
  return negative ? (360.0f - q) * dtr : q * dtr;
}

void form_excitation(RunState& s, float theta, float phi, int bits) {
  const numeric::SinCos t = numeric::sin_cos(theta * kDegree);
  const numeric::SinCos p = numeric::sin_cos(phi * kDegree);
  const float u = t.s * p.c;
  const float v = t.s * p.s;
  const float w = t.c;
  for (int i = 1; i <= s.nel; ++i) {
    const files::ArrayElement e = s.array->element(i);
    float psi = (e.x * u + e.y * v + e.z * w) * s.fnorm;
    if (bits > 0) psi = QUPHS(psi, bits);
    const numeric::SinCos sc = numeric::sin_cos(psi);
    const float a = e.coefficient.re;
    const float b = e.coefficient.im;
    const auto k = static_cast<std::size_t>(i - 1);
    s.xcur[k] = {a * sc.c + b * sc.s, b * sc.c - a * sc.s};
    s.brhs[k] = s.xcur[k];
    s.pos_x[k] = e.x;
    s.pos_y[k] = e.y;
    s.pos_z[k] = e.z;
  }
}

void solve_coupled(RunState& s) {
  const auto n = static_cast<std::size_t>(s.nel);
  const std::span<numeric::Complex> x(s.xcur.data(), n);
  const std::span<const numeric::Complex> b(s.brhs.data(), n);
  numeric::LUBKSC(s.ylu, s.nel, s.pivrec, x);
  numeric::MPROVC(s.ymut, s.ylu, s.nel, s.pivrec, b, x);
  numeric::MPROVC(s.ymut, s.ylu, s.nel, s.pivrec, b, x);
}

bool normalise_currents(RunState& s) {
  float total = 0.0f;
  for (std::size_t i = 0; i < static_cast<std::size_t>(s.nel); ++i) {
    s.pwr[i] = s.xcur[i].re * s.xcur[i].re + s.xcur[i].im * s.xcur[i].im;
    total = total + s.pwr[i];
  }
  if (total == 0.0f) return false;
  const float root = std::sqrt(total);
  for (std::size_t i = 0; i < static_cast<std::size_t>(s.nel); ++i) s.xcur[i] = s.xcur[i] / root;
  return true;
}

void write_adjusted_array_file(Run& run) {
  RunState& s = run.state;
  run.dialogue.say("(' Write adjusted ZENTA file with mutual coupling? ',$)");
  if (run.dialogue.nyes() != 1) return;
  ask_scan_direction(run);
  form_excitation(s, s.scan_theta, s.scan_phi, s.phase_bits);
  solve_coupled(s);
  if (!normalise_currents(s)) report_zero_currents(run);

  run.dialogue.say("(' Enter new file name for array coefficients ',$)");
  const FileNameAnswer name = run.dialogue.read_file_name();
  files::write_adjusted_copy(*s.array, std::span<const numeric::Complex>(s.xcur.data(), static_cast<std::size_t>(s.nel)),
                             name.path());
  run.dialogue.say("(' Use new array coefficients? ',$)");
  if (run.dialogue.nyes() == 1) s.array = files::ArrayFile::open(name.path());
}

std::optional<float> coupled_efficiency(const RunState& s) {
  if (s.effmode != 1 && s.effmode != 2) return 1.0f;
  numeric::Complex num{0.0f, 0.0f};
  float den = 0.0f;
  for (int j = 1; j <= s.nel; ++j) {
    const numeric::Complex xj = s.xcur[static_cast<std::size_t>(j - 1)];
    const float pj = xj.re * xj.re + xj.im * xj.im;
    num = num + numeric::Complex{s.effmode == 1 ? 1.0f : pj, 0.0f};
    for (int i = 1; i <= s.nel; ++i) {
      if (i == j) {
        den = den + (s.effmode == 1 ? 1.0f : pj);
      } else if (s.effmode == 1) {
        den = den + s.ymut(j, i).re;
      } else {
        const numeric::Complex xi = s.xcur[static_cast<std::size_t>(i - 1)];
        den = den + numeric::modulus(xj) * numeric::modulus(xi) * s.ymut(j, i).re;
      }
    }
  }
  if (den == 0.0f) return std::nullopt;  // every current zero: nothing radiates
  if (s.effmode == 2) return num.re / den;
  return (num.re * num.re + num.im * num.im) / static_cast<float>(s.nel) / den;
}

void scan_direction(Run& run) {
  RunState& s = run.state;
  ask_scan_direction(run);
  form_excitation(s, s.scan_theta, s.scan_phi, s.phase_bits);
  run.dialogue.say("(' Include mutual coupling effects? ',$)");
  if (run.dialogue.nyes() == 1) solve_coupled(s);

  const bool normalised = normalise_currents(s);
  run.report.write("(' Currents on Elements',/,' No.  Current',21X,' dB    Phase')");
  if (!normalised) report_zero_currents(run);
  for (int i = 1; i <= s.nel; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    pattern::PMAGC(s.xcur[k], s.pamp[k], s.pphs[k]);
    run.report.write("(I4,1P,E12.4,E12.4,3X,0P,F7.2,F8.2)", i, s.xcur[k].re, s.xcur[k].im, s.pamp[k], s.pphs[k]);
  }

  const std::optional<float> eff = coupled_efficiency(s);
  s.eff = eff.value_or(1.0f);
  if (s.effmode > 0 && eff) {
    run.to_console_and_report("(' Coupled Elements Efficiency dB: ',F7.2)", 10.0f * std::log10(s.eff));
  }
  const float root = std::sqrt(s.eff);
  for (std::size_t i = 0; i < static_cast<std::size_t>(s.nel); ++i) s.xcur[i] = s.xcur[i] * root;
}

}  // namespace driver
