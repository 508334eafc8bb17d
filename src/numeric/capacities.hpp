#pragma once

#include <cstddef>
#include <cstdint>
// Capacities of the data model. Every place where data enters the programs checks
// against these and refuses what does not fit, with a message.

namespace capacity {

inline constexpr int kElements = 1024;        // array elements; also the row capacity LDIM of every matrix
inline constexpr int kLdim = kElements;       // declared leading dimension of the N x N matrices
inline constexpr int kCurrentPoints = 20000;  // current points of one element model
inline constexpr int kMaxPointsPerEdge = kCurrentPoints / 4;  // 4 edges per element
inline constexpr int kCutPoints = 2401;       // points of one cut or admittance sweep
inline constexpr int kPolarPoints = 1441;     // points of one polar trace
inline constexpr int kLabelChars = 76;        // characters of a plot label or title
inline constexpr int kFileNameChars = 40;
inline constexpr int kMostElementNumber = 1 << 24;  // an element number the front ends take (16.7 million)     // characters of a file-name answer

// Frequencies (file and operating, GHz) and element positions (radians of phase) that
// single precision can carry through the element models, the solves and the patterns
// without overflow: wave numbers, distances in metres and their squares stay finite, far
// from the largest REAL. Microstrip arrays lie many decades inside these bounds.
inline constexpr float kLowestFrequencyGHz = 1e-6f;
inline constexpr float kHighestFrequencyGHz = 1e6f;
inline constexpr float kLargestPositionRadians = 1e9f;

// The largest text files the drawing tools read: a pattern file of a survey of 2401 x 2401
// points (about 150 bytes a line) and a plot file of a long run of plots. A longer file, or
// a device that never ends, is refused instead of read into memory.
inline constexpr std::size_t kMostPatternFileBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMostPlotFileBytes = std::size_t{256} << 20;

// The infinite array: the terms of its lattice sum (each a mutual admittance of the element
// model: a half-wavelength lattice within the widest window, 64-wavelength edges, takes
// 1.6 million), the memory of the sum's tables and scratch, and the propagating Floquet
// modes it lists per scan direction (a lattice of 100 x 100 wavelengths has 31 400).
inline constexpr std::uint64_t kMostLatticeSumTerms = std::uint64_t{1} << 23;
inline constexpr std::uint64_t kMostLatticeSumBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kMostFloquetModes = std::uint64_t{1} << 16;

}  // namespace capacity
