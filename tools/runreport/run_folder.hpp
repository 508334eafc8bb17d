#pragma once
// What a run of veskan or vorkan left in its folder, sorted for the run's page: the
// pictures drawn from its plot and pattern files, its report, console transcripts, and
// every file with what it is.

#include <cstdint>
#include <string>
#include <vector>

namespace tools::report {

// What a picture shows, told by the file it was drawn from (same name, other extension).
enum class PictureKind {
  plot,         // an HP-GL plot file (.plt), drawn by hpgl2svg
  survey_map,   // a survey pattern file (.pat), drawn by pattern2svg
  report_cuts,  // the cut listings of a report (.out), drawn by pattern2svg
  other,
};

struct Picture {
  std::string name;    // the picture shown: an SVG, or a PNG that has no SVG beside it
  std::string png;     // a PNG of the same name beside the SVG, or empty
  std::string source;  // the file it was drawn from, or empty
  PictureKind kind = PictureKind::other;
};

// A text file shown on the page, cut at a line end when it is long.
struct ShownText {
  std::string name;
  std::string text;
  std::uintmax_t size = 0;  // bytes of the whole file
  bool cut_short = false;
};

struct ListedFile {
  std::string name;
  std::uintmax_t size = 0;
  std::string what;  // a few words on what the file is, or empty
};

struct RunFolder {
  std::string folder;                      // the folder's absolute path
  std::vector<Picture> pictures;           // plots first, then survey maps, then the rest; by name within each
  std::vector<ShownText> reports;          // veskan.out, vorkan.out
  std::vector<ShownText> transcripts;      // text files holding a console dialogue
  std::vector<std::string> not_drawn;      // plot and pattern files without a picture
  std::vector<ListedFile> files;           // every regular file but the page itself, by name
  std::vector<std::string> outside_links;  // links that lead out of the folder: skipped, named on the page
  std::string element_note;                // "self_conductance = ..." as the study's tables name it
  std::vector<std::string> warnings;       // the lines of the study's warnings.txt
};

// Text files longer than this are shown up to the last line end before it, with a link
// to the whole file.
inline constexpr std::uintmax_t kMaxShownBytes = 1u << 20;

// Reads the folder `folder`, leaving out `page_name` (the page about to be written). A
// symbolic link that leads out of the folder is neither read nor linked (the page would
// publish a file that is not the run's); it is only named. Files that are not regular
// (FIFOs, devices, folders) are never opened.
// Throws InputError naming the folder when it cannot be read, is not a folder, or holds
// nothing of a run (no report, transcript, picture, plot or pattern file).
RunFolder read_run_folder(const std::string& folder, const std::string& page_name);

}  // namespace tools::report
