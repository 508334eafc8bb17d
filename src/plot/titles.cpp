#include "plot/titles.hpp"

#include "numeric/capacities.hpp"
#include "plot/plot_file.hpp"

namespace plot {

namespace {

constexpr std::size_t kText = capacity::kLabelChars;  // characters of a title
constexpr std::size_t kLine = kText + 2;               // characters of an editor command line
constexpr char kInsert = '\x13';                       // CTRL-S
constexpr char kTruncate = '\x14';                     // CTRL-T
constexpr char kDelete = '\x04';                       // CTRL-D

// Column editing of the pending text (the P command). Column k of `line` stands under
// column k - 1 of the text. Deletions only count while the line is read; they take
// effect in the tail, where the rest of the old text moves left by their number.
void edit_columns(const std::string& line, std::size_t last, std::string& text, char pchar) {
  const std::string old = text;
  std::string work = text;
  auto W = [&](std::size_t k) -> char& { return work[k - 1]; };
  auto L = [&](std::size_t i) { return line[i - 1]; };
  std::size_t k = 1;
  std::size_t i = 2;
  std::size_t ndel = 0;
  std::size_t ks = k;
  bool tail = true;
  while (true) {
    ks = k;
    if (i > last) break;
    const char c = L(i);
    if (c == pchar) {
      ++i;
      ++k;
    } else if (c == kInsert) {
      ++i;
      ks = k;
      for (; i <= last; ++i, ++k)
        if (k <= kText) W(k) = L(i);
      break;
    } else if (c == kTruncate) {
      for (std::size_t j = k; j <= kText; ++j) W(j) = ' ';
      tail = false;
      break;
    } else if (c == kDelete) {
      ++i;
      ++ndel;
    } else {
      W(k) = c;
      ++i;
      ++k;
    }
  }
  if (tail) {
    // The old text resumes at the column where editing stopped (after an insertion: where
    // the insertion began), shifted left by the deletions.
    for (std::size_t j = ks + ndel; j <= kText && k <= kText; ++j, ++k) W(k) = old[j - 1];
    for (; k <= kText; ++k) W(k) = ' ';
  }
  text = work;
}

}  // namespace

void EDITC(std::string_view line_in, std::string& text, int& icmd, char& pchar, console::TextOut& console) {
  std::string line(line_in.substr(0, kLine));
  line.resize(kLine, ' ');
  text.resize(kText, ' ');
  const auto end = std::string_view(line).substr(0, kText).find_last_not_of(' ');
  const std::size_t last = end == std::string_view::npos ? 0 : end + 1;
  icmd = 0;
  switch (line[0]) {
    case 'P':
    case 'p':
      edit_columns(line, last, text, pchar);
      console.write("(3X,A76)", text);
      break;
    case 'R':
    case 'r':
      text = last >= 2 ? line.substr(1, last - 1) : std::string();
      text.resize(kText, ' ');
      break;
    case 'X':
    case 'x':
      pchar = line[1];
      break;
    case 'E':
    case 'e':
      icmd = 5;
      break;
    case '?':
      console.write(
          "(' Editer Commands',/,2X,' ?  . . . . List Commands',/,2X,' R  . . . . Replace Pending Line with Text',/,"
          "2X,' P  . . . . Edit Pending Line',/,2X,'   Prompt . Retain Text',/,2X,'   CTRL S . Insert Text',/,2X,"
          "'   CTRL T . Delete Remaining Text')");
      console.write("(2X,'   CTRL D . Delete Character',/,2X,' X  . . . . Change Prompt Character',/,2X,"
                    "' E  . . . . End Edit')");
      break;
    default:
      icmd = -1;
      break;
  }
}

void TITLL(PlotState& state, console::Dialogue& dialogue, std::string& text, int& nch, int& iflag) {
  text.resize(kText, ' ');
  if (dialogue.answer_unit() == console::kKeyboardUnit && iflag == 1) {
    console::TextOut& console = dialogue.console();
    console.write("(3X,A76)", text);
    int icmd = 0;
    do {
      console.write("(1X,A1,'',$)", state.pchar);
      const std::string line = dialogue.read_chars_from_keyboard(static_cast<int>(kLine));
      EDITC(line, text, icmd, state.pchar, console);
    } while (icmd != 5);
  } else {
    text = dialogue.read_chars(static_cast<int>(kText), console::Echo::yes);
  }
  text = label_text(text);
  const auto end = text.find_last_not_of(' ');
  nch = end == std::string::npos ? 0 : static_cast<int>(end + 1);
  iflag = 1;
}

}  // namespace plot
