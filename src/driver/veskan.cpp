// veskan: phased arrays of square patches whose four edges carry magnetic currents.
#include "coupling/edge_pair_model.hpp"
#include "driver/program.hpp"
#include "driver/run_state.hpp"

int main() {
  driver::ProgramInfo program{"veskan", "veskan.out", "vesjun.cur", false,
                              [](numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm,
                                 const driver::ElementParameters& e, const std::string& scratch,
                                 files::CurrentModel& currents) {
                                return coupling::edge_pair::SPMIMC(y, array, fnorm, e.length_m, e.pol, e.npts, e.ratio,
                                                                   scratch, currents);
                              }};
  return driver::run_program(program);
}
