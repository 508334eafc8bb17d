#pragma once
// The solves of a run that stopped short of the residual asked for. The structured path's
// GMRES keeps the currents reached when it runs out of iterations; such a result is never
// passed on unmarked: every solve short of its residual is noted here (which direction or
// which analysis, the iterations, the residual reached and the one asked for), the run's
// outputs carry the note (mark_unconverged_outputs), and arraystudy ends with status
// kUnconvergedStatus unless the study accepts it ([solver] accept_unconverged = true).

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "structured/iterative_solve.hpp"

namespace study {

// arraystudy's exit status for a study whose outputs hold unconverged solves (1 is a
// refusal of data, 2 of the command line).
inline constexpr int kUnconvergedStatus = 3;

struct UnconvergedSolve {
  std::string what;      // "scan direction 3" or "a solve of the array analyses"
  int iterations = 0;
  double residual = 0;   // |b - Y x| / |b| reached
  double asked = 0;      // the study's [solver] residual
};

// The line that says one solve short of its residual, as every output carries it.
std::string unconverged_line(const UnconvergedSolve& s);

// The scan directions first + 1, ... of `reports` short of `asked`, appended to `out`.
inline void note_unconverged_directions(const std::vector<structured::IterativeReport>& reports, std::size_t first,
                                        double asked, std::vector<UnconvergedSolve>& out) {
  for (std::size_t d = 0; d < reports.size(); ++d)
    if (!reports[d].converged)
      out.push_back({"scan direction " + std::to_string(first + d + 1), reports[d].iterations,
                     reports[d].relative_residual, asked});
}

// A solve of the analyses short of its residual is said with what was kept, through `warn`
// (the runner's diagnostics): the study goes on with the currents reached.
inline void warn_of_unconverged(const std::vector<structured::IterativeReport>& reports, double residual,
                                const std::function<void(const std::string&)>& warn) {
  if (!warn) return;
  for (const structured::IterativeReport& r : reports)
    if (!r.converged) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "a solve of the array analyses did not reach the residual %.1e ([solver] residual) in %d "
                    "iterations: its currents are those reached, residual %.2e",
                    residual, r.iterations, r.relative_residual);
      warn(line);
    }
}

// Every solve short of its residual, noted by the solves themselves (from any thread).
class ConvergenceLog {
 public:
  // Notes each report short of `asked`; `what(d)` names the d-th of the reports.
  template <class Name>
  void note(const std::vector<structured::IterativeReport>& reports, double asked, Name what) {
    const std::lock_guard<std::mutex> one(lock_);
    for (std::size_t d = 0; d < reports.size(); ++d)
      if (!reports[d].converged) solves_.push_back({what(d), reports[d].iterations, reports[d].relative_residual, asked});
  }
  std::vector<UnconvergedSolve> solves() const {
    const std::lock_guard<std::mutex> one(lock_);
    return solves_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<UnconvergedSolve> solves_;
};

}  // namespace study
