// The table of element models: every front end finds a model by its name or its
// program's, each row is where its id says, and what a row says of the patch agrees with
// the fill it names.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "coupling/element_models.hpp"

namespace {

using coupling::ElementModelId;

struct NamedModel {
  const char* name;
  ElementModelId id;
};

// The names the study file, arrayscan's --model and Python accept, and the model of each.
constexpr NamedModel kNames[] = {
    {"edge_pair", ElementModelId::edge_pair},
    {"veskan", ElementModelId::edge_pair},
    {"rect_patch", ElementModelId::rect_patch},
    {"vorkan", ElementModelId::rect_patch},
};

TEST(ElementModels, EveryNameAndAliasFindsItsModel) {
  for (const NamedModel& c : kNames) {
    SCOPED_TRACE(c.name);
    const auto found = coupling::find_element_model(c.name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.id);
  }
  EXPECT_FALSE(coupling::find_element_model("square").has_value());
  EXPECT_FALSE(coupling::find_element_model("").has_value());
  EXPECT_FALSE(coupling::find_element_model("Veskan").has_value());  // names are exact
}

TEST(ElementModels, EachRowIsWhereItsIdSaysAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < coupling::kElementModels.size(); ++i) {
    const coupling::ElementModel& m = coupling::kElementModels[i];
    EXPECT_EQ(static_cast<std::size_t>(m.id), i);
    EXPECT_EQ(&coupling::element_model(m.id), &m);
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
    EXPECT_TRUE(names.insert(m.alias).second) << m.alias;
    EXPECT_NE(m.fill, nullptr);
    EXPECT_FALSE(m.scratch_file.empty());
  }
}

// A model whose receiving edges are L x L (a square patch) asks for no width; one with a
// width of its own fills with L x W edges. The programs' scratch files are theirs.
TEST(ElementModels, TheWidthAskedAgreesWithTheFillAndTheProgramsKeepTheirFiles) {
  for (const coupling::ElementModel& m : coupling::kElementModels) {
    SCOPED_TRACE(std::string(m.name));
    EXPECT_EQ(m.has_width, !m.steps().square);
  }
  EXPECT_EQ(coupling::element_model(ElementModelId::edge_pair).scratch_file, "vesjun.cur");
  EXPECT_EQ(coupling::element_model(ElementModelId::rect_patch).scratch_file, "vorjun.cur");
}

TEST(ElementModels, TheRefusalListsEveryNameInTableOrder) {
  EXPECT_EQ(coupling::element_model_names(), "edge_pair, veskan, rect_patch or vorkan");
}

}  // namespace
