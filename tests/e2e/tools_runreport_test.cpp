// runreport: the page of a run folder shows every picture, the report and the console
// transcript, links every file by a relative name, and stays valid UTF-8 HTML whatever the
// folder holds; opened in a real headless browser it loads whole, with every picture
// drawn and nothing on the console.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "e2e/headless_browser.hpp"
#include "e2e/scenario.hpp"
#include "e2e/run_program.hpp"
#include "e2e/utf8_check.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;
using test_support::read_text;
using test_support::write_text;

using e2e::valid_utf8;

// The values of attribute `attr` of every element `tag` of the page, in order.
std::vector<std::string> attributes(const std::string& page, const std::string& tag, const std::string& attr) {
  std::vector<std::string> out;
  const std::regex re("<" + tag + R"([^>]*\s)" + attr + R"re(="([^"]*)")re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// A demonstration-like run on a 2 x 2 array: mkarray, veskan with a polar plot and a u-v
// survey, the pictures as SVG and PNG, then the page.
void make_run_folder(const ScratchDir& dir) {
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "quad.znt", "--freq", "10", "--rows", "2", "--cols", "2"}).status, 0);
  const e2e::RunResult run = e2e::run_with_answers(
      dir, "veskan",
      {"3", "0", "0", "quad.znt", "no", "0.9", "0", "2", "0", "1.0", "no", "quad.mat", "quad.cur", "20 0 0", "yes",
       "yes", "1", "2", "0", "-90 90 2", "no", "1", "cut.plt", "1 0", "2", "yes", "E theta, phi = 0",
       "yes", "9", "7", "uv.pat", "-1 1 0.1", "-1 1 0.1", "yes", "no", "no", "no", "no"});
  ASSERT_EQ(run.status, 0) << run.out;
  const e2e::RunResult polar = run_tool(folder, "hpgl2svg", {"--quiet", "--png", "--turn", "1", "cut.plt"});
  ASSERT_EQ(polar.status, 0) << polar.err;
  const e2e::RunResult survey = run_tool(folder, "pattern2svg", {"--png", "uv.pat"});
  ASSERT_EQ(survey.status, 0) << survey.err;
  const e2e::RunResult page = run_tool(folder, "runreport", {"."});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out, "");
}

TEST(Runreport, PageOfARunShowsItsPicturesReportAndConsoleWithRelativeLinks) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run_folder(dir));
  const std::string page = read_text(dir.file("index.html"));
  EXPECT_TRUE(valid_utf8(page));

  // The polar plot in the plots section, the survey map in its own, each with its PNG and
  // the file it was drawn from.
  EXPECT_EQ(attributes(page, "img", "src"), (std::vector<std::string>{"cut.svg", "uv.svg"}));
  const std::size_t plots = page.find("<h2>Plots</h2>"), surveys = page.find("<h2>Survey maps</h2>");
  ASSERT_NE(plots, std::string::npos);
  ASSERT_NE(surveys, std::string::npos);
  EXPECT_LT(plots, page.find("src=\"cut.svg\""));
  EXPECT_LT(page.find("src=\"cut.svg\""), surveys);
  EXPECT_LT(surveys, page.find("src=\"uv.svg\""));
  EXPECT_TRUE(contains(page, "(also as <a href=\"cut.png\">cut.png</a>), drawn from <a href=\"cut.plt\">cut.plt</a>"));
  EXPECT_TRUE(contains(page, "drawn from <a href=\"uv.pat\">uv.pat</a>"));

  // The report and the console transcript, whole, as text.
  const std::string report = read_text(dir.file("veskan.out"));
  const std::string console = read_text(dir.file("console.txt"));
  EXPECT_TRUE(contains(page, "<pre>\n" + report + "</pre>"));
  EXPECT_TRUE(contains(page, "<h2>Console</h2>"));
  EXPECT_TRUE(contains(page, "<pre>\n" + console + "</pre>"));

  // Every link names a file of the folder (or a section of the page), never a path; every
  // file but the page is linked.
  std::set<std::string> linked;
  for (const std::string& href : attributes(page, "a", "href")) {
    if (href[0] == '#') continue;
    EXPECT_EQ(href.find('/'), std::string::npos) << href;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / href)) << href;
    linked.insert(href);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "index.html") {
      EXPECT_TRUE(linked.count(name)) << name;
    }
  }
}

TEST(Runreport, AnyBytesInFileNamesAndTextsGiveValidUtf8AndNoMarkup) {
  ScratchDir dir;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
  write_text(dir.file("a&b <x>.svg"), svg);
  write_text(dir.file("caf\xE9.svg"), svg);
  write_text(dir.file("a&b <x>.plt"), "IN;\n");
  // A report with markup, a Latin-1 byte, a stray continuation byte, an encoded surrogate,
  // control characters and CR LF line ends.
  write_text(dir.file("veskan.out"), " Label: <script>alert(1)</script> & \"q\" 'a'\r\n caf\xE9 \x80 \xED\xA0\x80 \x03\x1B\x7F end\r\n");
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"--title", "T\xFF <b>", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));

  EXPECT_TRUE(valid_utf8(page));
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80")) << "the UTF-8 check must refuse an encoded surrogate";
  EXPECT_TRUE(std::none_of(page.begin(), page.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7F;
  })) << "control characters in the page";
  EXPECT_FALSE(contains(page, "<script"));
  EXPECT_FALSE(contains(page, "<b>"));
  EXPECT_TRUE(contains(page, "<title>T\xEF\xBF\xBD &lt;b&gt;</title>"));
  EXPECT_TRUE(contains(page, " Label: &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39;\n"));
  EXPECT_TRUE(contains(page, " caf\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "));
  // Names are percent-encoded in links and escaped in text.
  const std::vector<std::string> images = attributes(page, "img", "src");
  EXPECT_EQ(images, (std::vector<std::string>{"a%26b%20%3Cx%3E.svg", "caf%E9.svg"}));
  EXPECT_TRUE(contains(page, ">a&amp;b &lt;x&gt;.svg</a>, drawn from <a href=\"a%26b%20%3Cx%3E.plt\">"));
}

TEST(Runreport, PlotAndPatternFilesWithoutPictureAreNamedWithTheToolThatDrawsThem) {
  ScratchDir dir;
  write_text(dir.file("g28.plt"), "IN;\n");
  write_text(dir.file("uv.pat"), " U-space V-space  Amplitude  Phase\n");
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));
  EXPECT_TRUE(attributes(page, "img", "src").empty());
  EXPECT_TRUE(contains(page, "Not drawn yet: <a href=\"g28.plt\">g28.plt</a> <a href=\"uv.pat\">uv.pat</a>."));
}

// A study of the programs' normalisation: its network is not passive, and the page says
// so with the key that fixes it, names the normalisation its figures were computed with,
// and describes every file of the folder, the tables from their own opening lines.
TEST(Runreport, AStudysPageSaysItsWarningsItsElementAndWhatEachFileHolds) {
  ScratchDir dir;
  test_support::write_text(dir.file("s.toml"), R"([array]
rows = 4
columns = 4
dx = 0.5
dy = 0.5
frequency_ghz = 10.0

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4
self_conductance = "programs"

[scan]
theta = [0, 30, 30]
phi = [0, 0, 1]

[analyses]
beam_figures = {}

[output]
folder = "out"
formats = ["csv", "npy", "touchstone"]
)");
  ASSERT_EQ(run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"}).status, 0);
  const std::string warnings = test_support::read_text(dir.file("out/warnings.txt"));
  EXPECT_TRUE(contains(warnings, "not passive")) << warnings;
  EXPECT_TRUE(contains(warnings, "[element] self_conductance = \"radiated\"")) << warnings;
  test_support::write_text(dir.file("out/p.plt"), "IN;SP1;PU0,0;PD100,100;PU;\n");
  ASSERT_EQ(run_tool(dir.path().string(), "runreport", {"out"}).status, 0);
  const std::string page = test_support::read_text(dir.file("out/index.html"));
  EXPECT_TRUE(contains(page, "<p class=\"warning\">Warning: the array&#39;s network is not passive")) << page;
  EXPECT_TRUE(contains(page, "Element normalisation: self_conductance = programs")) << page;
  EXPECT_TRUE(contains(page, "figures of the beam of each scan direction")) << "beam_figures.csv described";
  EXPECT_TRUE(contains(page, "NumPy array of the table of beam_figures.csv"));
  EXPECT_TRUE(contains(page, "Touchstone file: the S-parameters of the array&#39;s 16 ports"));
  EXPECT_TRUE(contains(page, "the warnings of the run"));

  // The same study with the power-consistent element: no warning, and an earlier run's
  // warnings are gone with it.
  std::string text = test_support::read_text(dir.file("s.toml"));
  text.replace(text.find("\"programs\""), 10, "\"radiated\"");
  test_support::write_text(dir.file("s.toml"), text);
  ASSERT_EQ(run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/warnings.txt"));
}

TEST(Runreport, ReportsTheFolderItCannotUse) {
  ScratchDir dir;
  write_text(dir.file("notes.txt"), "not a run\n");
  std::filesystem::create_directory(dir.path() / "empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"nothere"}, 1, "runreport: cannot read the folder 'nothere': No such file or directory\n"},
      {{"notes.txt"}, 1, "runreport: 'notes.txt' is not a folder: name the folder a run wrote its files in\n"},
      {{"."}, 1, "runreport: the folder '.' holds no report, console transcript, picture, plot or pattern file of a run\n"},
      {{"empty"}, 1, "runreport: the folder 'empty' holds no report, console transcript, picture, plot or pattern file of a run\n"},
      {{}, 2, "runreport: name the folder of the run\nTry 'runreport --help'.\n"},
      {{"a", "b"}, 2, "runreport: one folder at a time: 'a' and 'b'\nTry 'runreport --help'.\n"},
      {{"--pdf", "."}, 2, "runreport: unknown option '--pdf'\nTry 'runreport --help'.\n"},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = run_tool(dir.path().string(), "runreport", c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "index.html"));
  }
  const e2e::RunResult help = run_tool(dir.path().string(), "runreport", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage: runreport [--title TEXT] DIR"));
}

// The checks a reader's eye makes, done by the browser: a copy of the page with a small
// script that counts, once the page has loaded, the pictures drawn and the pictures there
// are. The page itself carries no script.
std::string pictures_drawn(const ScratchDir& dir) {
  std::string probe = read_text(dir.file("index.html"));
  const std::string script =
      "<script>window.addEventListener('load', function () {"
      " var drawn = 0; for (var i = 0; i < document.images.length; ++i) {"
      " var im = document.images[i]; if (im.complete && im.naturalWidth > 0 && im.naturalHeight > 0) ++drawn; }"
      " document.body.setAttribute('data-pictures', drawn + ' of ' + document.images.length); });</script>\n";
  probe.insert(probe.rfind("</body>"), script);
  write_text(dir.file("probe.html"), probe);
  const e2e::BrowserRun dom = e2e::run_browser(dir.path().string(), dir.file("probe.html"), "--dump-dom");
  EXPECT_EQ(dom.status, 0) << dom.log;
  std::smatch m;
  if (!std::regex_search(dom.out, m, std::regex(R"re(data-pictures="([^"]*)")re"))) return "page not loaded";
  return m[1];
}

TEST(RunreportInBrowser, PageLoadsWithEveryPictureDrawnAndNothingOnTheConsole) {
  if (!e2e::browser_installed()) GTEST_SKIP() << "chromium is not installed (make deps installs it)";
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run_folder(dir));

  const e2e::BrowserRun shot = e2e::run_browser(dir.path().string(), dir.file("index.html"),
                                                "--screenshot=" + dir.file("screen.png"));
  ASSERT_EQ(shot.status, 0) << shot.log;
  EXPECT_EQ(e2e::console_lines(shot.log), std::vector<std::string>{});

  // Not blank: a good part of the window is drawn, and the polar trace shows in the red of
  // its pen 2 (#d62728, softened at its edges).
  const e2e::Pixels px = e2e::read_png(dir.file("screen.png"));
  ASSERT_EQ(px.width, 1200);
  ASSERT_EQ(px.height, 1400);
  std::size_t inked = 0, red = 0;
  for (std::size_t i = 0; i + 2 < px.rgb.size(); i += 3) {
    const int r = px.rgb[i], g = px.rgb[i + 1], b = px.rgb[i + 2];
    if (r + g + b < 3 * 235) ++inked;
    if (r > 170 && g < 100 && b < 100) ++red;
  }
  const std::size_t pixels = static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height);
  EXPECT_GT(inked, pixels / 50) << "the screenshot is (nearly) blank";
  EXPECT_GT(red, 200u) << "no polar trace in the screenshot";

  EXPECT_EQ(pictures_drawn(dir), "2 of 2");
}

TEST(RunreportInBrowser, APictureMissingFromTheFolderIsSeenAsNotDrawn) {
  if (!e2e::browser_installed()) GTEST_SKIP() << "chromium is not installed (make deps installs it)";
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run_folder(dir));
  std::filesystem::remove(dir.path() / "uv.svg");
  EXPECT_EQ(pictures_drawn(dir), "1 of 2");
}

}  // namespace
