/*
 * Carries a scan direction to element currents and their efficiency. An ArrayLayout supplies
 * positions and coefficients, steering_excitation forms the right-hand side, CoupledNetwork::solve
 * overwrites it with the currents, and normalise_currents must run before coupled_efficiency in
 * tapered mode, whose numerator is the total power. A network comes from factorise, load or
 * uncoupled and holds the plain matrix beside its factors, because the solve uses both.
 */
#include "array/scan_solution_bridge.hpp"

#include <cmath>

#include "files/matrix_file.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/parallel.hpp"
#include "numeric/trig.hpp"

namespace array {
namespace {

// The digits are part of the result: a more exact constant would shift the phases slightly from
// those of the scan stage.
constexpr float kDegree = 0.01745329f;  // degrees to radians as the scan stage converts them

}  // namespace

ArrayLayout ArrayLayout::from_file(const files::ArrayFile& file, float fnorm) {
  ArrayLayout layout;
  layout.fnorm = fnorm;
  for (int i = 1; i <= file.element_count(); ++i) {
    const files::ArrayElement e = file.element(i);
    layout.x.push_back(e.x);
    layout.y.push_back(e.y);
    layout.z.push_back(e.z);
    layout.coefficient.push_back(e.coefficient);
  }
  return layout;
}

pattern::ArrayExcitation ArrayLayout::radiating(std::span<const numeric::Complex> currents) const {
  return pattern::ArrayExcitation{fnorm, size(), currents, x, y, z};
}

std::vector<numeric::Complex> steering_excitation(const ArrayLayout& layout, ScanAngle scan,
                                                  std::span<const numeric::Complex> coefficients) {
  // An empty span selects the layout's coefficients; any other span must hold at least
  // layout.size() entries, since c[i] is read for each element without a check.
  const std::span<const numeric::Complex> c = coefficients.empty() ? std::span<const numeric::Complex>(layout.coefficient)
                                                                   : coefficients;
  const numeric::SinCos t = numeric::sin_cos(scan.theta_deg * kDegree);
  const numeric::SinCos p = numeric::sin_cos(scan.phi_deg * kDegree);
  const float u = t.s * p.c;
  const float v = t.s * p.s;
  const float w = t.c;
  std::vector<numeric::Complex> out(static_cast<std::size_t>(layout.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float psi = (layout.x[i] * u + layout.y[i] * v + layout.z[i] * w) * layout.fnorm;
    const numeric::SinCos sc = numeric::sin_cos(psi);
    const float a = c[i].re;
    const float b = c[i].im;
    // This is (a + jb)(cos psi - j sin psi) written out. With c = 1 and psi of 90 degrees the
    // result is (0, -1), a lag of a quarter turn.
    out[i] = {a * sc.c + b * sc.s, b * sc.c - a * sc.s};
  }
  return out;
}

// Copies of a network share these two matrices through the pointers, but each copy has its own
// pivrec_.
CoupledNetwork::CoupledNetwork()
    : ymut_(std::make_shared<numeric::ComplexMatrix>()), ylu_(std::make_shared<numeric::ComplexMatrix>()) {}

CoupledNetwork CoupledNetwork::factorise(const numeric::ComplexMatrix& ymut, int nel) {
  CoupledNetwork net;
  net.nel_ = nel;
  for (int j = 1; j <= nel; ++j) {
    for (int i = 1; i <= nel; ++i) {
      (*net.ymut_)(i, j) = ymut(i, j);
      (*net.ylu_)(i, j) = ymut(i, j);
    }
  }
  net.pivrec_.assign(static_cast<std::size_t>(nel), 0);
  float pivsgn = 1.0f;
  // Overwrites ylu_ with the factors and fills pivrec_, which are valid only together; ymut_ stays
  // as it was. The callback adds to the singular row count.
  numeric::LUDCMC(*net.ylu_, nel, net.pivrec_, pivsgn, [&net] { ++net.singular_rows_; });
  return net;
}

CoupledNetwork CoupledNetwork::load(const std::string& matrix_file) {
  CoupledNetwork net;
  // The element count is known only once the header has been read, so the interchanges get room
  // for the largest array first and are trimmed to nel afterwards.
  net.pivrec_.assign(static_cast<std::size_t>(capacity::kElements), 0);
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_file, *net.ymut_, *net.ylu_, net.pivrec_);
  net.nel_ = h.nel;
  net.fnorm_ = h.fnorm;
  net.pivrec_.resize(static_cast<std::size_t>(h.nel));
  return net;
}

CoupledNetwork CoupledNetwork::uncoupled(int nel) {
  numeric::ComplexMatrix y;
  // Sets the diagonal alone and relies on a new matrix holding zeros elsewhere. An excitation of 1
  // then solves to a current of 0.5.
  for (int i = 1; i <= nel; ++i) y(i, i) = {2.0f, 0.0f};
  return factorise(y, nel);
}

void CoupledNetwork::solve(std::span<numeric::Complex> x) const {
  // The right-hand side is copied because LUBKSC overwrites xs with the solution, while both
  // MPROVC steps still need the original b.
  const std::vector<numeric::Complex> b(x.begin(), x.begin() + nel_);
  const std::span<numeric::Complex> xs = x.first(static_cast<std::size_t>(nel_));
  numeric::LUBKSC(*ylu_, nel_, pivrec_, xs);
  numeric::MPROVC(*ymut_, *ylu_, nel_, pivrec_, b, xs);
  numeric::MPROVC(*ymut_, *ylu_, nel_, pivrec_, b, xs);
}

void CoupledNetwork::solve_block(std::span<numeric::Complex> columns, int count, int threads) const {
  const std::size_t n = static_cast<std::size_t>(nel_);
  // Each part is one column, so the threads write to separate ranges and only read the shared
  // factors. With nel = 3, column 1 covers entries 3 to 5.
  numeric::run_parts(static_cast<std::size_t>(count), threads,
                     [&](std::size_t c) { solve(columns.subspan(c * n, n)); });
}

bool normalise_currents(std::span<numeric::Complex> currents) {
  float total = 0.0f;
  for (const numeric::Complex& c : currents) total = total + (c.re * c.re + c.im * c.im);
  if (total == 0.0f) return false;
  // Currents 3 and 4 have total power 25, so they are divided by 5 and become 0.6 and 0.8.
  const float root = std::sqrt(total);
  for (numeric::Complex& c : currents) c = c / root;
  return true;
}

// Uniform mode comes down to nel divided by the sum of the diagonal ones and the mutual
// conductances. Two elements with a mutual conductance of 0.25 give den = 2.5 and 4 / 2 / 2.5 =
// 0.8. Tapered mode with both currents at 0.7071 gives num = 1, den = 1.25 and again 0.8.
std::optional<float> coupled_efficiency(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x,
                                        EfficiencyMode mode) {
  if (mode != EfficiencyMode::uniform && mode != EfficiencyMode::tapered) return 1.0f;
  const bool uniform = mode == EfficiencyMode::uniform;
  const int nel = static_cast<int>(x.size());
  numeric::Complex num{0.0f, 0.0f};
  float den = 0.0f;
  for (int j = 1; j <= nel; ++j) {
    const numeric::Complex xj = x[static_cast<std::size_t>(j - 1)];
    const float pj = xj.re * xj.re + xj.im * xj.im;
    num = num + numeric::Complex{uniform ? 1.0f : pj, 0.0f};
    for (int i = 1; i <= nel; ++i) {
      if (i == j) {
        den = den + (uniform ? 1.0f : pj);
      } else if (uniform) {
        den = den + ymut(j, i).re;
      } else {
        den = den + numeric::modulus(xj) * numeric::modulus(x[static_cast<std::size_t>(i - 1)]) * ymut(j, i).re;
      }
    }
  }
  // An empty x ends here in either mode; all-zero currents do so in tapered mode, as the uniform
  // sums never look at the currents.
  if (den == 0.0f) return std::nullopt;
  if (!uniform) return num.re / den;
  return (num.re * num.re + num.im * num.im) / static_cast<float>(nel) / den;
}

}  // namespace array
