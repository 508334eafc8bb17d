#pragma once
// Which build of a vectorised inner loop runs: the widest the processor offers, or one
// named for tests and benchmarks. Every build gives the same bits: the loops are written
// lane by lane in the programs' order of operations and none fuses a multiply and add.

namespace numeric {

enum class VectorUnits { best, avx512, avx2, baseline };

// Whether this processor can run the build (best and baseline always can).
bool vector_units_available(VectorUnits units);

// The widest build this processor can run.
VectorUnits best_vector_units();

}  // namespace numeric
