/*
 * Solves the network for the broadside excitation, then measures its passivity and compares
 * far-field with network power using those same currents.
 */
#include "study/network_checks.hpp"

#include <cstdio>

namespace study {

std::pair<array::NetworkPassivity, array::PowerAgreement> broadside_network_power(
    const array::NetworkSolver& network, const array::ArrayLayout& layout, const array::ElementPattern& element,
    int threads, int exact_limit, const numeric::Progress& progress) {
  const std::vector<numeric::Complex> b = layout.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  network.solve(b, x, 1, threads);
  array::FigureOptions options;
  options.threads = threads;
  // Told the share done: half the passivity, half the far field's power.
  if (progress) options.progress = [&progress](double share) { progress(0.5 + 0.5 * share); };
  // Maps the passivity's share onto the first half: 0.5 here is reported as 0.25, while 0.5 of the
  // far field is 0.75.
  const auto passivity_share = [&progress](double share) {
    if (progress) progress(0.5 * share);
  };
  // Braces evaluate their items left to right, so the passivity runs first and the progress told
  // does not jump back.
  return {array::network_passivity(network, threads, exact_limit, array::kLanczosSteps, passivity_share),
          array::power_agreement({&layout, element, x}, network, options)};
}

std::string network_power_note(const array::NetworkPassivity& p, const array::PowerAgreement& a) {
  char text[400];
  std::snprintf(text, sizeof text,
                "network: smallest over largest eigenvalue of the Hermitian part of its admittance %.4g%s; far field "
                "over network power at broadside %.4f dB",
                p.figure(), array::passivity_accuracy(p).c_str(), a.ratio_db());
  return text;
}

}  // namespace study
