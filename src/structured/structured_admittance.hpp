#pragma once
// The mutual admittance matrix of an array on a lattice, held by its structure. Every
// mutual admittance depends only on the difference of the two elements' lattice sites,
// so the matrix of a full lattice is block Toeplitz with Toeplitz blocks and that of a
// lattice with an outline or empty sites is a principal part of one. It is kept as the
// admittance of each site difference, computed once with the element model, and its
// products Y x are convolutions over the box of sites, done by zero-padded
// two-dimensional FFTs: storage grows with the number of sites and a product costs
// M log M for a padded grid of M ~ 4 sites.
//
// The entries are the ordinary fill's (coupling/mutual_fill.hpp): the admittance of a
// site difference is computed by the same fill at the difference origin + s a1 + t a2
// (metres, rounded once to single precision) of the later site from the earlier one in the
// listing's order (lattice_sites.hpp), so
// wherever the ordinary fill's displacement has the same bits, the entry has too; where
// rounding of the positions moves a displacement, the two differ in the last bits of the
// positions only. The diagonal is (2.0, 0.0).

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "coupling/element_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/iterative_solve.hpp"
#include "structured/fft_grid.hpp"
#include "structured/lattice_sites.hpp"

namespace structured {

class StructuredAdmittance {
 public:
  // The admittance of every site difference the box of `lattice` holds (each pair of
  // opposite differences once, as the ordinary fill takes it: the matrix is symmetric), filled with `options` (threads, progress), and its transform on
  // the padded grid. `fill` holds the element model and the positions, `lattice` the
  // sites of the same elements.
  StructuredAdmittance(const coupling::FillPreparation& fill, const LatticeSites& lattice,
                       const coupling::FillOptions& options = {});

  int size() const { return static_cast<int>(d_->site.size()); }

  // Entry (i, j), both from 1, as the dense matrix holds it.
  numeric::Complex entry(int i, int j) const;

  // y = Y x for `count` vectors of N entries one after another (entry I of vector d at
  // [d N + I - 1]). One product at a time per object (it owns the work grid).
  void multiply(std::span<const numeric::Complex> x, std::span<numeric::Complex> y, int count = 1) const;

  // z = C^-1 r, C the circulant matrix on the padded grid whose principal part Y is: the
  // admittance of the infinite array of the same lattice seen through the window of the
  // padded grid, inverted Floquet mode by Floquet mode. The preconditioner of the
  // iterative solve. Throws std::runtime_error when a mode of C is zero.
  void precondition(std::span<const numeric::Complex> r, std::span<numeric::Complex> z) const;

  // Bytes held (differences, transform, work grid, sites).
  std::size_t bytes() const;

  const LatticeSites& lattice() const { return d_->lattice; }

  // The same admittance (its tables shared, not copied) with a work grid of its own: for
  // products on another thread at the same time as this object's, with the same bits. FFTW
  // may plan a transform otherwise for another number of threads, and round otherwise
  // (it does for small grids), so its transforms run on one thread only where the
  // one-thread plans of the grid give the bits of this object's plans on a probe transform
  // (as for the grids of large arrays, whose threads only share out the loops), else on
  // this object's threads.
  StructuredAdmittance sharing() const;

 private:
  struct Data {
    std::once_flag probed;
    int sharing_threads = 0;                     // of a sharing object's transforms, once probed
    LatticeSites lattice;
    std::vector<std::int64_t> site;              // grid point of each element on the padded grid
    std::vector<numeric::Complex> table;         // admittance of every site difference (s, t), |s| < extent1, |t| < extent2
    std::vector<std::complex<float>> spectrum;   // transform of the kernel over the padded grid, / grid size
  };
  StructuredAdmittance(std::shared_ptr<Data> data, int rows, int cols, int threads);
  void scatter(std::span<const numeric::Complex> x) const;
  void gather(std::span<numeric::Complex> y) const;
  std::size_t table_index(int s, int t) const;

  std::shared_ptr<Data> d_;
  std::unique_ptr<FftGrid> work_;
  int threads_ = 0;  // of the work grid's transforms
};

// The admittance's products and preconditioner as the operator of the iterative solve
// and of the figures from products (numeric/iterative_solve.hpp, product_figures.hpp);
// `y` must outlive it.
numeric::LinearOperator operator_of(const StructuredAdmittance& y);

}  // namespace structured
