/*
 * Builds the patch array's N-port network at any frequency of a band, from mutual admittances
 * either interpolated between anchor fills or filled afresh. The constructor makes that choice
 * once, and at() follows it by whether coupling_ holds a value. The element is kept by reference,
 * so it must outlive the BandNetworks object. A separate guard holds OpenBLAS to one thread and
 * finds its functions at run time, so the program needs no link to them.
 */
#include "study/band_networks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <dlfcn.h>

namespace study {

namespace {

using SetThreads = void (*)(int);
using GetThreads = int (*)();

}  // namespace

OneBlasThread::OneBlasThread() {
  const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  const auto get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  // Both functions are needed: without the old count the destructor could not put it back. before_
  // then stays 0, and the destructor does nothing.
  if (!set || !get) return;
  before_ = get();
  set(1);
}

OneBlasThread::~OneBlasThread() {
  if (before_ <= 0) return;
  if (const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(before_);
}

int anchors_for_band(double f_lo_ghz, double f_hi_ghz) {
  // The width is relative to the centre: 9 to 11 GHz gives 2 / 10 = 0.2, which takes 4 anchors.
  const double width = (f_hi_ghz - f_lo_ghz) / (0.5 * (f_lo_ghz + f_hi_ghz));
  if (width <= 0.02) return 2;
  if (width <= 0.10) return 3;
  if (width <= 0.40) return 4;
  if (width <= 0.60) return 6;
  return 8;
}

BandNetworks::BandNetworks(const array::PatchElementInOhms& element, std::vector<float> x_m, std::vector<float> y_m,
                           const std::vector<double>& f_ghz, int anchors, int threads)
    : element_(element), x_(std::move(x_m)), y_(std::move(y_m)), threads_(threads) {
  // The list must not be empty and must rise, since its ends are taken as the band's ends.
  const double lo = f_ghz.front(), hi = f_ghz.back();
  // A positive count from the study overrides the table. With 4 anchors, four frequencies are
  // filled directly and five are interpolated.
  const int count = anchors > 0 ? anchors : anchors_for_band(lo, hi);
  // No fewer fills than frequencies: each is filled as it is asked for.
  if (static_cast<int>(f_ghz.size()) <= count || !(hi > lo)) return;
  const coupling::FillOptions options{.threads = threads};
  coupling_.emplace(element.edges(), x_, y_, lo, hi, count, options);
  const int n = elements();
  numeric::ComplexMatrix direct(std::max(n, 1)), interpolated(std::max(n, 1));
  coupling::fill_mutual_siemens(direct, element.edges(), static_cast<float>(lo), x_, y_, options);
  coupling_->mutual_at(lo, interpolated, threads);
  double largest = 0.0;
  // The matrices count rows and columns from 1, and the diagonal takes part in the comparison.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const numeric::Complex a = direct(i, j), b = interpolated(i, j);
      largest = std::max(largest, std::hypot(static_cast<double>(a.re) - b.re, static_cast<double>(a.im) - b.im));
    }
  error_ = largest / element.conductances(lo).radiated;
  checked_at_ = lo;
}

array::PatchArrayNetwork BandNetworks::at(double f_ghz) const {
  const int n = elements();
  numeric::ComplexMatrix mutual(std::max(n, 1));
  if (coupling_) {
    coupling_->mutual_at(f_ghz, mutual, threads_);
  } else {
    coupling::fill_mutual_siemens(mutual, element_.edges(), static_cast<float>(f_ghz), x_, y_, {.threads = threads_});
  }
  return array::patch_array_network(element_, mutual, n, f_ghz);
}

std::string BandNetworks::description() const {
  if (!coupling_) return "coupling: the patches' mutual admittances filled at each frequency";
  char text[320];
  std::snprintf(text, sizeof text,
                "coupling: the patches' mutual admittances interpolated across the band between %d anchor fills "
                "(Chebyshev points, propagation phase taken out); largest error against a direct fill at %.6g GHz "
                "(the band's edge): %.2e of the patch's radiation conductance",
                anchors(), checked_at_, error_);
  return text;
}

}  // namespace study
