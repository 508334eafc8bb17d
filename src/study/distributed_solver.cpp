#include "study/distributed_solver.hpp"

#include <mpi.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "files/fatal_error.hpp"
#include "study/distributed_admittance.hpp"
#include "study/memory_check.hpp"

namespace study::distributed {

int world_rank() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int world_size() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

namespace {

// What process 0 asks of the others, with the numbers the request needs.
enum class Ask : int {
  quit, check_memory, allocate, fill, factorise, solve, release, save, load, admittances, efficiencies,
  network_currents, hermitian_product, hermitian_columns
};
struct Request {
  Ask ask = Ask::quit;
  int n = 0;
  int count = 0;    // directions of a solve, or solved together (memory check)
  int threads = 0;  // as the study gives them (0: the node's cores shared among its processes)
  int mode = 0;     // of the coupled efficiency
  int first = 0;    // the first column (from 1) of the Hermitian part asked for
};

// Ends the whole job from any process: no process is left waiting for this one. The
// front end says why first (its printer writes and flushes before the abort).
[[noreturn]] void fail(const JobFront& front, const std::string& what) {
  if (front.on_failure)
    front.on_failure({Diagnostic::Kind::warning, Diagnostic::Topic::general,
                      "process " + std::to_string(world_rank()) + " of " + std::to_string(world_size()) + ": " + what});
  MPI_Abort(MPI_COMM_WORLD, front.failure_status);
  std::abort();
}

// Runs a stage taken by all processes together; any failure in it ends the job.
template <class Stage>
void together(const JobFront& front, const Stage& stage) {
  try {
    stage();
  } catch (const std::exception& e) {
    fail(front, e.what());
  }
}

Request broadcast(Request request) {
  MPI_Bcast(&request, sizeof request, MPI_BYTE, 0, MPI_COMM_WORLD);
  return request;
}

// ---------------------------------------------------------------- the memory check
// Every process weighs its share; process 0 refuses the study when a node cannot hold the
// shares of its processes (or, given a memory limit, a process cannot hold its own).
// `extra` is what this process needs besides its share (process 0: the study's outputs).
std::optional<std::string> memory_verdict(int n, int directions, std::uint64_t extra,
                                          std::optional<std::uint64_t> limit) {
  const BlockCyclic layout = matrix_layout(n, world_size(), world_rank());
  const Node node = this_node();
  const std::optional<std::uint64_t> available = limit ? limit : available_memory();
  double mine[3] = {static_cast<double>(bytes_per_process(layout, directions) + extra),
                    available ? static_cast<double>(*available) : -1.0, static_cast<double>(node.leader)};
  std::vector<double> all(3 * static_cast<std::size_t>(world_size()));
  MPI_Gather(mine, 3, MPI_DOUBLE, all.data(), 3, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (world_rank() != 0) return std::nullopt;

  const int p = world_size();
  double total = 0;
  for (int q = 0; q < p; ++q) total += all[3 * q];
  const std::string head = "An array of " + std::to_string(n) + " elements needs " +
                           bytes_text(static_cast<std::uint64_t>(total)) + " over " + std::to_string(p) +
                           " processes";
  for (int q = 0; q < p; ++q) {
    const double need = all[3 * q], has = all[3 * q + 1];
    const int leader = static_cast<int>(all[3 * q + 2]);
    if (has < 0) continue;
    if (limit) {
      if (need > has)
        return head + "; process " + std::to_string(q) + " needs " + bytes_text(static_cast<std::uint64_t>(need)) +
               " and is given " + bytes_text(static_cast<std::uint64_t>(has)) + ". Nothing was computed.";
      continue;
    }
    if (q != leader) continue;
    double node_need = 0;
    int on_node = 0;
    for (int r = 0; r < p; ++r) {
      if (static_cast<int>(all[3 * r + 2]) != leader) continue;
      node_need += all[3 * r];
      ++on_node;
    }
    if (node_need > has)
      return head + "; the " + std::to_string(on_node) + " processes on the node of process " + std::to_string(q) +
             " need " + bytes_text(static_cast<std::uint64_t>(node_need)) + " together and " +
             bytes_text(static_cast<std::uint64_t>(has)) + " is available. Nothing was computed.";
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- the fill preparation
// The fill preparation travels from process 0 to the others as bytes.
class Bytes {
 public:
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const char*>(&v);
    data.insert(data.end(), p, p + sizeof v);
  }
  template <class T>
  void put(const std::vector<T>& v) {
    put(v.size());
    const auto* p = reinterpret_cast<const char*>(v.data());
    data.insert(data.end(), p, p + v.size() * sizeof(T));
  }
  template <class T>
  void get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&v, data.data() + at, sizeof v);
    at += sizeof v;
  }
  template <class T>
  void get(std::vector<T>& v) {
    std::size_t size = 0;
    get(size);
    v.resize(size);
    std::memcpy(v.data(), data.data() + at, size * sizeof(T));
    at += size * sizeof(T);
  }
  std::vector<char> data;
  std::size_t at = 0;
};

template <class Io, class Prep>
void each_part(Io& io, Prep& f) {
  io(f.gnorm), io(f.q), io(f.model.count), io(f.model.mode), io(f.model.k), io(f.model.position),
      io(f.model.electric), io(f.model.magnetic), io(f.edges.point), io(f.edges.current), io(f.edges.weight), io(f.x),
      io(f.y);
}

// Process 0 gives `fill`; the others receive it.
void share_preparation(coupling::FillPreparation& fill) {
  Bytes bytes;
  if (world_rank() == 0) {
    auto put = [&](const auto& v) { bytes.put(v); };
    each_part(put, fill);
  }
  std::uint64_t size = bytes.data.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  bytes.data.resize(size);
  MPI_Bcast(bytes.data.data(), static_cast<int>(size), MPI_BYTE, 0, MPI_COMM_WORLD);
  if (world_rank() != 0) {
    auto get = [&](auto& v) { bytes.get(v); };
    each_part(get, fill);
  }
}

// ---------------------------------------------------------------- the stages taken together
// What every process holds between requests.
struct Held {
  explicit Held(const JobFront& f) : front(f) {}
  JobFront front;
  std::unique_ptr<DistributedAdmittance> matrix;
  int threads = 1;
};

void allocate(Held& held, const Request& r) {
  held.threads = threads_per_process(r.threads);
  const BlockCyclic layout = matrix_layout(r.n, world_size(), world_rank());
  const std::uint64_t share = 2 * layout.local_size() * sizeof(numeric::Complex);
  try {
    // The test hook: this process behaves as if its share could not be allocated.
    if (const char* failing = std::getenv("PA_TEST_FAIL_RANK"); failing && std::atoi(failing) == world_rank())
      throw std::bad_alloc();
    held.matrix = std::make_unique<DistributedAdmittance>(MPI_COMM_WORLD, r.n);
  } catch (const std::bad_alloc&) {
    fail(held.front, "cannot allocate its share of the admittance matrix and its factors: " + bytes_text(share) + " (" +
         std::to_string(layout.local_rows()) + " x " + std::to_string(layout.local_cols()) + " entries, twice)");
  }
  MPI_Barrier(MPI_COMM_WORLD);
}

void solve(Held& held, const Request& r, std::span<const numeric::Complex> b_root, std::span<numeric::Complex> x_root) {
  const std::size_t size = static_cast<std::size_t>(r.n) * static_cast<std::size_t>(r.count);
  std::vector<numeric::Complex> b(size), x(size);
  if (world_rank() == 0) std::copy(b_root.begin(), b_root.end(), b.begin());
  MPI_Bcast(b.data(), static_cast<int>(2 * size), MPI_FLOAT, 0, MPI_COMM_WORLD);
  held.matrix->solve(b, x, r.count, held.threads);
  if (world_rank() == 0) std::copy(x.begin(), x.end(), x_root.begin());
}

// ---------------------------------------------------------------- the factors file
// Process 0 gives the file's name and the places of its blocks (the fixed pieces stay on
// process 0, which alone writes them); the others receive them.
void share_file(std::string& path, files::FactorsLayout& l) {
  std::uint64_t numbers[6] = {l.ymut_at, l.ylu_at, l.pivots_at, l.scales_at, l.end, path.size()};
  MPI_Bcast(numbers, 6, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  l.ymut_at = numbers[0], l.ylu_at = numbers[1], l.pivots_at = numbers[2], l.scales_at = numbers[3], l.end = numbers[4];
  path.resize(numbers[5]);
  MPI_Bcast(path.data(), static_cast<int>(path.size()), MPI_CHAR, 0, MPI_COMM_WORLD);
}

// Every process writes its blocks under a temporary name; process 0 renames the whole
// file into place, or removes what was written when any process failed.
void save_file(Held& held, std::string temporary, files::FactorsLayout l) {
  share_file(temporary, l);
  const bool ok = held.matrix->write_file(temporary, l);
  if (!ok) {
    if (world_rank() == 0) std::remove(temporary.c_str());
    throw std::runtime_error(temporary + ": the factors could not be written");
  }
}

void load_file(Held& held, std::string path, files::FactorsLayout l) {
  share_file(path, l);
  if (!held.matrix->read_file(path, l)) throw std::runtime_error(path + ": the factors could not be read");
}

// Process 0 writes the checksums of the file the processes wrote (read back whole); the
// temporary file goes when that fails.
void seal_or_remove(const std::string& temporary, const files::FactorsLayout& l) {
  try {
    files::seal_factors_file(temporary, l);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

// ---------------------------------------------------------------- the analyses' questions
// Process 0's currents to every process.
std::vector<numeric::Complex> shared_currents(const Request& r, std::span<const numeric::Complex> x_root) {
  std::vector<numeric::Complex> x(static_cast<std::size_t>(r.n) * static_cast<std::size_t>(r.count));
  if (world_rank() == 0) std::copy(x_root.begin(), x_root.end(), x.begin());
  MPI_Bcast(x.data(), static_cast<int>(2 * x.size()), MPI_FLOAT, 0, MPI_COMM_WORLD);
  return x;
}

void admittances(Held& held, const Request& r, std::span<const numeric::Complex> x_root,
                 std::span<std::optional<numeric::Complex>> out_root) {
  const std::vector<numeric::Complex> x = shared_currents(r, x_root);
  std::vector<std::optional<numeric::Complex>> out(world_rank() == 0 ? 0 : x.size());
  held.matrix->active_admittances(x, r.count, world_rank() == 0 ? out_root : std::span(out), held.threads);
}

std::vector<std::optional<float>> efficiencies(Held& held, const Request& r, std::span<const numeric::Complex> x_root) {
  return held.matrix->efficiencies(r.mode, shared_currents(r, x_root), r.count);
}

// Process 0's vectors of double-precision entries to every process.
std::vector<std::complex<double>> shared_vectors(const Request& r, std::span<const std::complex<double>> v_root) {
  std::vector<std::complex<double>> v(static_cast<std::size_t>(r.n) * static_cast<std::size_t>(r.count));
  if (world_rank() == 0) std::copy(v_root.begin(), v_root.end(), v.begin());
  MPI_Bcast(v.data(), static_cast<int>(v.size()), MPI_C_DOUBLE_COMPLEX, 0, MPI_COMM_WORLD);
  return v;
}

// The products with the array's own admittance and its Hermitian part, and columns of
// that: the sums on process 0 into `out_root` (empty elsewhere).
void network_products(Held& held, const Request& r, std::span<const numeric::Complex> x_root,
                      std::span<const std::complex<double>> v_root, std::span<std::complex<double>> out_root) {
  std::vector<std::complex<double>> sums;
  switch (r.ask) {
    case Ask::network_currents: sums = held.matrix->network_currents(shared_currents(r, x_root), r.count, held.threads); break;
    case Ask::hermitian_product: sums = held.matrix->hermitian_product(shared_vectors(r, v_root), r.count, held.threads); break;
    case Ask::hermitian_columns: sums = held.matrix->hermitian_columns(r.first, r.count); break;
    default: return;
  }
  if (world_rank() == 0) std::copy(sums.begin(), sums.end(), out_root.begin());
}

// ---------------------------------------------------------------- process 0's side
// The coupled solver of run_study on process 0: each call asks the other processes to
// take the stage with it.
class SpreadSolver final : public CoupledSolver {
 public:
  SpreadSolver(int n, int threads, const JobFront& front) : n_(n), threads_(threads), held_(front) {
    const Request r = broadcast({Ask::allocate, n_, 0, threads_});
    together(held_.front, [&] { allocate(held_, r); });
  }
  ~SpreadSolver() override {
    broadcast({Ask::release, n_, 0, threads_});
    held_.matrix.reset();
  }
  void fill(const coupling::FillPreparation& fill, const FillProgress& progress) override {
    broadcast({Ask::fill, n_, 0, threads_});
    together(held_.front, [&] {
      coupling::FillPreparation shared = fill;
      share_preparation(shared);
      held_.matrix->fill(fill, held_.threads, progress);
    });
  }
  // ScaLAPACK's factorisation reports nothing while it runs: the progress hears its start
  // and its end.
  void factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) override {
    if (progress) progress(0.0);
    broadcast({Ask::factorise, n_, 0, threads_});
    together(held_.front, [&] { report_ = held_.matrix->factorise(); });
    if (progress) progress(1.0);
    for (int element : report_.zero_rows) on_singular_row(element);
  }
  numeric::PivotRatio pivot_ratio() const override { return report_.pivots; }
  void save(const std::string& file, const files::FactorsHeader& header) const override {
    broadcast({Ask::save, n_, 0, threads_});
    together(held_.front, [&] { save_file(held_, files::temporary_beside(file), files::factors_layout(header)); });
    seal_or_remove(files::temporary_beside(file), files::factors_layout(header));
    files::rename_into_place(files::temporary_beside(file), file);
  }
  void load(const std::string& file, const files::FactorsOrigin& wanted) override {
    // Process 0 reads the description and refuses another array's matrix before the
    // others are asked.
    files::FactorsLayout l;
    const files::FactorsHeader saved = files::read_factors_header(file, l);
    if (const auto difference = files::factors_difference(saved.origin, wanted))
      throw files::FatalError("factors file", file, file + ": saved for another array or element: " + *difference);
    files::check_factors_checksums(file, l);
    broadcast({Ask::load, n_, 0, threads_});
    together(held_.front, [&] { load_file(held_, file, l); });
  }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override {
    solve_all(b, x, count);
  }
  std::optional<array::CoupledNetwork> local_network() const override { return std::nullopt; }
  std::unique_ptr<array::NetworkSolver> network() const override;

  // The analyses' questions, asked of every process.
  void solve_all(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) const {
    const Request r = broadcast({Ask::solve, n_, count, threads_});
    together(held_.front, [&] { distributed::solve(held_, r, b, x); });
  }
  void admittances_all(std::span<const numeric::Complex> x, int count,
                       std::span<std::optional<numeric::Complex>> out) const {
    const Request r = broadcast({Ask::admittances, n_, count, threads_});
    together(held_.front, [&] { admittances(held_, r, x, out); });
  }
  std::vector<std::optional<float>> efficiencies_all(int mode, std::span<const numeric::Complex> x, int count) const {
    const Request r = broadcast({Ask::efficiencies, n_, count, threads_, mode});
    std::vector<std::optional<float>> out;
    together(held_.front, [&] { out = efficiencies(held_, r, x); });
    return out;
  }
  // The products of the port power balance and the passivity figure: `ask` one of
  // network_currents (from x), hermitian_product (from v) or hermitian_columns.
  void products_all(Request r, std::span<const numeric::Complex> x, std::span<const std::complex<double>> v,
                    std::span<std::complex<double>> out) const {
    r.n = n_;
    r.threads = threads_;
    broadcast(r);
    together(held_.front, [&] { network_products(held_, r, x, v, out); });
  }
  const std::vector<numeric::Complex>& diagonal() const { return held_.matrix->kept_diagonal(); }
  int size() const { return n_; }

 private:
  int n_;
  int threads_;
  mutable Held held_;
  FactorisationReport report_;
};

// The array analyses' questions answered by the processes together (the solver's
// threads serve them).
class SpreadNetwork final : public array::NetworkSolver {
 public:
  explicit SpreadNetwork(const SpreadSolver& solver) : solver_(solver) {}
  int size() const override { return solver_.size(); }
  numeric::Complex diagonal(int m) const override { return solver_.diagonal()[static_cast<std::size_t>(m - 1)]; }
  // Knowing it would move every block to the process of its transpose; the analyses then
  // take the general form, which holds either way.
  bool symmetric() const override { return false; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    solver_.solve_all(b, x, count);
  }
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int) const override {
    solver_.admittances_all(x, count, out);
  }
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override {
    return solver_.efficiencies_all(mode, x, count);
  }
  void network_currents(std::span<const numeric::Complex> x, std::span<std::complex<double>> out, int count,
                        int) const override {
    solver_.products_all({.ask = Ask::network_currents, .count = count}, x, {}, out);
  }
  void hermitian_product(std::span<const std::complex<double>> v, std::span<std::complex<double>> out, int count,
                         int) const override {
    solver_.products_all({.ask = Ask::hermitian_product, .count = count}, {}, v, out);
  }
  void hermitian_columns(int first, int count, std::span<std::complex<double>> out) const override {
    solver_.products_all({.ask = Ask::hermitian_columns, .count = count, .first = first}, {}, {}, out);
  }

 private:
  const SpreadSolver& solver_;
};

std::unique_ptr<array::NetworkSolver> SpreadSolver::network() const { return std::make_unique<SpreadNetwork>(*this); }

}  // namespace

std::optional<std::string> check_memory_together(int n, int directions, std::uint64_t extra,
                                                 std::optional<std::uint64_t> limit, int threads,
                                                 const JobFront& front) {
  broadcast({Ask::check_memory, n, directions, threads});
  std::optional<std::string> refusal;
  together(front, [&] { refusal = memory_verdict(n, directions, extra, limit); });
  return refusal;
}

std::unique_ptr<CoupledSolver> spread_solver(int n, int threads, const JobFront& front) {
  return std::make_unique<SpreadSolver>(n, threads, front);
}

void end_service() { broadcast({Ask::quit}); }

void serve(std::optional<std::uint64_t> memory_limit, const JobFront& front) {
  Held held(front);
  coupling::FillPreparation fill;
  for (;;) {
    const Request r = broadcast({});
    together(front, [&] {
      switch (r.ask) {
        case Ask::quit: break;
        case Ask::check_memory: memory_verdict(r.n, r.count, 0, memory_limit); break;
        case Ask::allocate: allocate(held, r); break;
        case Ask::fill:
          share_preparation(fill);
          held.matrix->fill(fill, held.threads, {});
          break;
        case Ask::factorise: held.matrix->factorise(); break;
        case Ask::save: save_file(held, {}, {}); break;
        case Ask::admittances: admittances(held, r, {}, {}); break;
        case Ask::efficiencies: efficiencies(held, r, {}); break;
        case Ask::network_currents:
        case Ask::hermitian_product:
        case Ask::hermitian_columns: network_products(held, r, {}, {}, {}); break;
        case Ask::load: load_file(held, {}, {}); break;
        case Ask::solve: solve(held, r, {}, {}); break;
        case Ask::release: held.matrix.reset(); break;
      }
    });
    if (r.ask == Ask::quit) return;
  }
}

}  // namespace study::distributed
