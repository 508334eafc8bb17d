#pragma once
// The BLACS and ScaLAPACK routines the distributed solver calls, declared as the Fortran
// library exports them (every argument by address, 32-bit integers, COMPLEX as two floats
// in a row, which is the layout of numeric::Complex). Descriptors are the nine integers
// of ScaLAPACK's dense matrix descriptor.

#include <cstddef>

#include "numeric/complex.hpp"

extern "C" {
// The BLACS process grid.
void Cblacs_get(int context, int what, int* value);
void Cblacs_gridinit(int* context, const char* order, int nprow, int npcol);
void Cblacs_gridinfo(int context, int* nprow, int* npcol, int* myrow, int* mycol);
void Cblacs_gridexit(int context);

// Rows or columns of a block-cyclic dimension held by process `iproc`.
int numroc_(const int* n, const int* nb, const int* iproc, const int* isrcproc, const int* nprocs);
void descinit_(int* desc, const int* m, const int* n, const int* mb, const int* nb, const int* irsrc,
               const int* icsrc, const int* context, const int* lld, int* info);

// LU factorisation with partial pivoting, and the solve with its factors.
void pcgetrf_(const int* m, const int* n, numeric::Complex* a, const int* ia, const int* ja, const int* desca,
              int* ipiv, int* info);
void pcgetrs_(const char* trans, const int* n, const int* nrhs, const numeric::Complex* a, const int* ia,
              const int* ja, const int* desca, const int* ipiv, numeric::Complex* b, const int* ib, const int* jb,
              const int* descb, int* info, std::size_t trans_length);
}
