// The reference of every study-file key: docs/study-file.md is the key table as Markdown,
// and the table holds exactly the keys the reader takes, table by table (read from the
// reader's own lists of known keys, in study_file.cpp and in each analysis module, so that
// a key added to the reader without a row here, or a row without a key, fails).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "study/analyses/registry.hpp"
#include "study/array_shape_keys.hpp"
#include "study/study_keys.hpp"
#include "study/substrate_keys.hpp"
#include "test_support.hpp"

namespace {

using Keys = std::map<std::string, std::set<std::string>>;

// The reader's sources: the study file's reader, and each analysis module with its part
// of the study file (analyses/registry.hpp).
std::string reader_source() {
  std::string source = test_support::read_text(std::string(PA_SOURCE_DIR) + "/src/study/study_file.cpp");
  for (const auto& f : std::filesystem::directory_iterator(std::string(PA_SOURCE_DIR) + "/src/study/analyses"))
    if (f.path().extension() == ".cpp") source += "\n" + test_support::read_text(f.path().string());
  return source;
}

// The keys of every `r.only(table, WHERE, {...})` of the reader, by table; [analyses] takes
// its own keys and the table of each module that reads one.
Keys reader_keys() {
  const std::string source = reader_source();
  const std::regex only(R"re(r\.only\(\w+,\s*("[^"]*"|where),\s*\{([^}]*)\}\))re");
  const std::regex where(R"re(std::string_view where = ("[^"]*");)re");
  const std::regex name(R"re("([^"]*)")re");
  Keys keys;
  for (auto m = std::sregex_iterator(source.begin(), source.end(), only); m != std::sregex_iterator(); ++m) {
    std::string table = (*m)[1];
    if (table == "where") {
      // The nearest `where` defined before this call.
      const std::string before = source.substr(0, static_cast<std::size_t>(m->position()));
      std::string last;
      for (auto w = std::sregex_iterator(before.begin(), before.end(), where); w != std::sregex_iterator(); ++w)
        last = (*w)[1];
      table = last;
    }
    table = table.substr(1, table.size() - 2);
    const std::string list = (*m)[2];
    for (auto k = std::sregex_iterator(list.begin(), list.end(), name); k != std::sregex_iterator(); ++k)
      keys[table == "the study" ? "" : table].insert((*k)[1]);
  }
  const std::regex analyses(R"re(known = \{([^}]*)\};)re");
  std::smatch own;
  if (std::regex_search(source, own, analyses)) {
    const std::string list = own[1];
    for (auto k = std::sregex_iterator(list.begin(), list.end(), name); k != std::sregex_iterator(); ++k)
      keys["[analyses]"].insert((*k)[1]);
  }
  for (const study::AnalysisModule& m : study::analysis_modules())
    if (m.read) keys["[analyses]"].insert(std::string(study::analysis_key(m)));
  // The keys of shaped arrays, read beside [array]'s own (array_shape_keys.hpp).
  for (const char* k : study::kArrayShapeKeys) keys["[array]"].insert(k);
  for (const char* k : study::kLayoutKeys) keys["[array]"].insert(k);
  // The substrate's, read by its own reader (substrate_keys.hpp).
  for (const char* k : study::kSubstrateKeys) keys["[substrate]"].insert(k);
  return keys;
}

TEST(StudyKeys, TheTableHoldsExactlyTheKeysTheReaderTakes) {
  Keys table;
  for (const study::StudyKey& k : study::study_keys()) table[std::string(k.table)].insert(std::string(k.key));
  Keys reader = reader_keys();
  ASSERT_GT(reader.size(), 10u) << "the reader's lists of keys were not found";
  // The top level lists its tables besides its keys: the tables are sections of the page.
  for (const char* section :
       {"array", "element", "substrate", "scan", "analyses", "output", "matrix", "solver", "frequency", "steering"}) {
    EXPECT_TRUE(reader[""].erase(section)) << section;
    EXPECT_TRUE(table.contains("[" + std::string(section) + "]")) << section;
  }
  EXPECT_EQ(table, reader);
}

TEST(StudyKeys, DocsStudyFileIsTheTableAsMarkdown) {
  const std::string page = test_support::read_text(std::string(PA_SOURCE_DIR) + "/docs/study-file.md");
  EXPECT_EQ(page, study::study_keys_markdown()) << "docs/study-file.md is not the reader's table: regenerate it "
                                                   "with build/arraystudy --keys > docs/study-file.md";
}

TEST(StudyKeys, EveryRowHasATypeAMeaningAndADefaultOrASayingWhyNot) {
  for (const study::StudyKey& k : study::study_keys()) {
    EXPECT_FALSE(k.type.empty()) << k.table << " " << k.key;
    EXPECT_FALSE(k.meaning.empty()) << k.table << " " << k.key;
    EXPECT_FALSE(study::default_text(k).empty()) << k.table << " " << k.key;
  }
}

}  // namespace
