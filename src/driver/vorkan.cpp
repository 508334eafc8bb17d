// vorkan: phased arrays of rectangular patches.
#include "coupling/rect_patch_model.hpp"
#include "driver/program.hpp"
#include "driver/run_state.hpp"

int main() {
  driver::ProgramInfo program{"vorkan", "vorkan.out", "vorjun.cur", true,
                              [](numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm,
                                 const driver::ElementParameters& e, const std::string& scratch,
                                 files::CurrentModel& currents) {
                                return coupling::rect_patch::RPMIMC(y, array, fnorm, e.length_m, e.width_m, e.pol,
                                                                    e.npts, e.ratio, scratch, currents);
                              }};
  return driver::run_program(program);
}
