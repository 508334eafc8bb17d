#pragma once
// A choice of sites of a layout: by a list of site numbers (from 1, in the order the
// sites are listed), by a share of them drawn at random with a seed, or both. A layout
// leaves the chosen sites empty (thinning) or keeps their elements unfed (failed
// elements: present, coupled, coefficient 0).

#include <cstdint>
#include <string>
#include <vector>

namespace layout {

struct SiteSelection {
  std::vector<long> sites;  // numbers from 1
  double share = 0.0;       // a further share (0..1) of the sites not listed, rounded to whole sites
  std::uint64_t seed = 1;
  bool empty() const { return sites.empty() && share == 0.0; }
};

// Whether each of `count` sites is chosen. Throws files::RequestError naming `what` (e.g.
// "thinning") for a site number beyond the count or a share outside 0..1. The share draws
// exactly round(share * remaining) sites, the same ones for one seed on every platform.
std::vector<bool> chosen_sites(const SiteSelection& selection, std::size_t count, const std::string& what);

// Reads a list of site numbers "3,17,40-52" (ranges inclusive); throws files::RequestError.
std::vector<long> parse_site_list(const std::string& text, const std::string& what);

}  // namespace layout
