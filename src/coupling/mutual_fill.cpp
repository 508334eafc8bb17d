#include "coupling/mutual_fill.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "coupling/field_batch.hpp"

namespace coupling {
namespace {

// A share of the work: entries (I, J) of one row I of the upper triangle, J in [j_begin, j_end).
struct RowSegment {
  int i = 0;
  int j_begin = 0;
  int j_end = 0;
};

// Splits the upper triangle into segments of about `lanes` observation points each, so
// that a segment fills the vector lanes even for few points per edge and the threads
// share the work evenly.
std::vector<RowSegment> split_triangle(int n, std::size_t points_per_entry) {
  constexpr std::size_t kLanesPerSegment = 512;
  const int per_segment = static_cast<int>(std::max<std::size_t>(1, kLanesPerSegment / std::max<std::size_t>(1, points_per_entry)));
  std::vector<RowSegment> segments;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; j += per_segment) segments.push_back({i, j, std::min(n + 1, j + per_segment)});
  return segments;
}

}  // namespace

int fill_threads(const FillOptions& options) {
  if (options.threads > 0) return options.threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const ReceivingEdges& edges, float q,
                        const FillOptions& options) {
  const int n = static_cast<int>(x.size());
  for (int i = 1; i <= n; ++i) y(i, i) = numeric::Complex{2.0f, 0.0f};
  if (n < 2) return;

  const FieldSources sources = prepare_field_sources(model, {0.0f, 0.0f, 0.0f});
  const std::size_t points = edges.point.size();
  const std::vector<RowSegment> segments = split_triangle(n, points);

  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;

  auto work = [&]() {
    try {
      ObservationBatch batch;
      for (std::size_t s = next++; s < segments.size(); s = next++) {
        const RowSegment& seg = segments[s];
        const float xi = x[static_cast<std::size_t>(seg.i - 1)];
        const float yi = y_pos[static_cast<std::size_t>(seg.i - 1)];
        batch.clear();
        for (int j = seg.j_begin; j < seg.j_end; ++j) {
          const float dx = x[static_cast<std::size_t>(j - 1)] - xi;
          const float dy = y_pos[static_cast<std::size_t>(j - 1)] - yi;
          // The receiving element's edge points moved to element J.
          for (const numeric::Vec3& p : edges.point) batch.add(p[0] + dx, p[1] + dy, p[2] + 0.0f);
        }
        magnetic_field_batch(sources, batch);
        std::size_t lane = 0;
        for (int j = seg.j_begin; j < seg.j_end; ++j) {
          numeric::Complex sum{0.0f, 0.0f};
          for (std::size_t p = 0; p < points; ++p, ++lane)
            sum = sum + numeric::CCDOT(batch.field(lane), edges.current[p]) * edges.weight[p];
          const numeric::Complex entry = -sum / q;
          y(seg.i, j) = entry;
          y(j, seg.i) = entry;
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = segments.size();
    }
  };

  const int threads = std::min<int>(fill_threads(options), static_cast<int>(segments.size()));
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace coupling
