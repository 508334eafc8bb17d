#include "study/analyses/registry.hpp"

namespace study {

std::span<const AnalysisModule> analysis_modules() {
  static const AnalysisModule modules[] = {
      admittance_sweep_module(),   // once, independent of the scan directions
      active_reflection_module(),
      embedded_patterns_module(),  // once
      monte_carlo_module(),
      infinite_array_module(),     // once, from the lattice and the element alone
  };
  return modules;
}

std::string_view analysis_key(const AnalysisModule& m) {
  std::string_view t = m.table;  // "[analyses.<key>]"
  constexpr std::string_view kOpen = "[analyses.";
  return t.substr(kOpen.size(), t.size() - kOpen.size() - 1);
}

}  // namespace study
