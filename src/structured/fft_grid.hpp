#pragma once
// A two-dimensional grid of single-precision complex numbers with its forward and
// backward discrete Fourier transforms (FFTW's fftwf, in place, unnormalised: a forward
// transform followed by a backward one multiplies by the number of grid points).
//
// Why single precision suffices: the transforms of the structured admittance carry a
// rounding error of a few times eps log2(M) relative to the vector's norm (eps = 6e-8, M
// the grid size: about 1.5e-6 at M = 2048 x 2048), the same order as the rounding of a
// dense single-precision product over the N ~ 10^6 terms of a row, and below the error
// that the rounding of single-precision element positions already puts into the mutual
// admittances of a large array.

#include <complex>
#include <cstddef>

namespace structured {

class FftGrid {
 public:
  // rows x cols points (rows the fast index: point (r, c) at r + rows c); `threads` for
  // the transforms (0: all cores).
  FftGrid(int rows, int cols, int threads);
  ~FftGrid();
  FftGrid(const FftGrid&) = delete;
  FftGrid& operator=(const FftGrid&) = delete;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::size_t size() const { return static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_); }
  std::complex<float>* data() { return data_; }
  const std::complex<float>* data() const { return data_; }

  void clear();
  void forward();   // sum over p of g(p) exp(-i 2 pi k.p / size)
  void backward();  // sum over k of g(k) exp(+i 2 pi k.p / size)

 private:
  int rows_, cols_;
  std::complex<float>* data_ = nullptr;
  void* forward_plan_ = nullptr;
  void* backward_plan_ = nullptr;
};

// The smallest size >= n whose only prime factors are 2, 3, 5 and 7 (fast for FFTW).
int fft_friendly_size(int n);

}  // namespace structured
