#pragma once
// The files layer: the binary files the programs exchange, one reader and one writer per
// format, returning typed data or throwing a FatalError that names the file and the
// problem. Uses the numeric layer only.
//
//   array_file.hpp    the array definition file: ArrayFile::open, write_array_file,
//                     write_adjusted_copy, find_coincident_elements
//   matrix_file.hpp   the coupling-matrix file: read_matrix_file, write_matrix_file
//   current_file.hpp  the element-current file: CURCOM, write_current_file, CUREQU
//   current_model.hpp CurrentModel, the sampled currents of one element
//   fatal_error.hpp   FatalError, a failure that ends the run

#include "files/array_file.hpp"
#include "files/current_file.hpp"
#include "files/current_model.hpp"
#include "files/fatal_error.hpp"
#include "files/matrix_file.hpp"
