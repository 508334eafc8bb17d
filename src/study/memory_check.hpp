#pragma once
// Whether a study fits in memory, decided before the fill starts: the admittance matrix
// and its factors (two N x N complex matrices) and the working storage of the fill tiles,
// of the scan directions and of every output (surveys, array analyses, the Touchstone
// S-parameters), against the memory the system has available.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/study.hpp"

namespace study {

struct MemoryNeed {
  std::uint64_t matrices = 0;  // the matrix and its factors
  std::uint64_t working = 0;   // fill tiles, directions, the outputs below
  // The outputs' shares of `working`, each with what the user asked for by that name.
  std::vector<std::pair<std::string, std::uint64_t>> outputs;
  std::string matrices_are = "the admittance matrix and its factors";  // what `matrices` holds, in words
  std::uint64_t total() const { return matrices + working; }
};

// What a study of n elements needs.
MemoryNeed memory_need(const Study& study, int n);

// What the structured path needs for a study of n elements on a lattice of extent1 x
// extent2 sites: the admittance of every site difference and the transforms of the padded
// grid, GMRES's vectors, the batch of directions and the same outputs as the dense path.
MemoryNeed structured_memory_need(const Study& study, int n, int extent1, int extent2);

// MemAvailable of /proc/meminfo in bytes, nothing when it cannot be read.
std::optional<std::uint64_t> available_memory();

// A size such as "4.3 GB" (decimal units).
std::string bytes_text(std::uint64_t bytes);

// Reads a --memory-limit value: bytes with an optional K, M, G suffix (powers of 1000).
std::optional<std::uint64_t> parse_bytes(const std::string& text);

// The refusal of a run whose allocation failed in `stage` (its progress stage; "" before
// the first): the stage named, what is left said.
std::string out_of_memory_refusal(const std::string& stage, bool ended);

// Nothing when `need` fits in `available`; else the refusal, giving both and the output
// that needs the most; `path` (" on the compressed path") says where when it is not the
// dense path.
std::optional<std::string> memory_refusal(const MemoryNeed& need, std::uint64_t available, int n,
                                          const std::string& path = {});

}  // namespace study

namespace study {

// What a study of n elements needs on the compressed path (compressed_solver.hpp): the
// compressed matrix as estimated from its measured growth (`matrices`), and the working
// storage of the dense path's need less its fill tile, plus the Krylov vectors of the
// iterative solve. The compressed matrix's own size is said once it is built.
MemoryNeed compressed_memory_need(const Study& study, int n);

// The refusal of a compressed study that does not fit, as memory_refusal for the dense path.
std::optional<std::string> compressed_memory_refusal(const MemoryNeed& need, std::uint64_t available, int n);

}  // namespace study
