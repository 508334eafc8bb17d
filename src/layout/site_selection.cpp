/*
 * Turns a choice of sites into one flag per site, and text into the site numbers such a choice
 * holds. Listed numbers are marked first, and the random share is then drawn from the sites still
 * unmarked, so the two never overlap. A number listed twice just sets its flag again.
 */
#include "site_selection.hpp"

#include <cmath>
#include <numeric>
#include <random>

#include "files/text_input.hpp"

namespace layout {

std::vector<bool> chosen_sites(const SiteSelection& s, std::size_t count, const std::string& what) {
  std::vector<bool> chosen(count, false);
  for (long n : s.sites) {
    if (n < 1 || static_cast<std::size_t>(n) > count)
      throw files::RequestError(what + ": site " + std::to_string(n) + " is beyond the layout's " + std::to_string(count) + " sites");
    chosen[static_cast<std::size_t>(n - 1)] = true;
  }
  // The negated range test refuses a NaN share too.
  if (!(s.share >= 0.0 && s.share <= 1.0)) throw files::RequestError(what + ": the share must be 0 to 1");
  if (s.share == 0.0) return chosen;
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < count; ++i)
    if (!chosen[i]) free.push_back(i);
  // With 10 sites, 2 of them listed and a share of 0.3, 8 are free and llround(2.4) gives 2 draws.
  const auto draws = static_cast<std::size_t>(std::llround(s.share * static_cast<double>(free.size())));
  // A partial Fisher-Yates shuffle; the index is drawn from the generator's 64 bits by
  // multiply-and-shift, which (unlike std::uniform_int_distribution) is the same everywhere.
  __extension__ typedef unsigned __int128 Wide;
  std::mt19937_64 gen(s.seed);
  for (std::size_t k = 0; k < draws; ++k) {
    const auto range = static_cast<Wide>(free.size() - k);
    // The shifted product lies in 0 to range - 1, so j runs from k to the last free site and
    // cannot return to one already drawn.
    const auto j = k + static_cast<std::size_t>((static_cast<Wide>(gen()) * range) >> 64);
    std::swap(free[k], free[j]);
    chosen[free[k]] = true;
  }
  return chosen;
}

std::vector<long> parse_site_list(const std::string& text, const std::string& what) {
  std::vector<long> out;
  for (const std::string& piece : files::split_commas(text)) {
    // Searching from the second character leaves a leading minus in the number, so -3 is not taken
    // for a range; 40-52 splits at position 2.
    const std::size_t dash = piece.find('-', 1);
    long first = 0, last = 0;
    const bool ok = dash == std::string::npos
                        ? files::read_integer(piece, first) && (last = first, true)
                        : files::read_integer(piece.substr(0, dash), first) && files::read_integer(piece.substr(dash + 1), last);
    if (!ok || first < 1 || last < first)
      throw files::RequestError(what + ": '" + piece + "' is not a site number from 1 or a range such as 40-52");
    for (long n = first; n <= last; ++n) out.push_back(n);
  }
  return out;
}

}  // namespace layout
