#pragma once
// The one table of element models: everything a front end needs to offer a model (its
// names, whether the user gives a width), to fill the array's matrix with it (the fill
// and its steps), and to run it as a program (the scratch element-current file). The
// study file, arrayscan, the programs and Python all look a model up here; a new model
// is one coupling file pair (its ElementModelSteps and fill) and one row of the table.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "coupling/edge_pair_model.hpp"
#include "coupling/element_model.hpp"
#include "coupling/rect_patch_model.hpp"

namespace coupling {

// Which model: the index of its row in kElementModels.
enum class ElementModelId {
  edge_pair,   // square patches, conductance from a table (veskan)
  rect_patch,  // rectangular patches, conductance by integration (vorkan)
};

// One element model as the front ends offer it.
struct ElementModel {
  ElementModelId id;
  std::string_view name;          // the model's own name: "edge_pair"
  std::string_view alias;         // the program that computes with it: "veskan"
  std::string_view description;   // as a refusal names it: "the edge-pair model"
  bool has_width;                 // the patch has a width of its own (the user enters length and width)
  MatrixFill fill;                // SPMIMC, RPMIMC
  // The model's steps, for a computation that needs single entries at chosen
  // displacements (coupling/displacement_coupling.hpp).
  const ElementModelSteps& (*steps)();
  std::string_view scratch_file;  // the program's element-current file: "vesjun.cur"
};

inline constexpr std::array<ElementModel, 2> kElementModels = {{
    {ElementModelId::edge_pair, "edge_pair", "veskan", "the edge-pair model", false, edge_pair::SPMIMC,
     edge_pair::model_steps, "vesjun.cur"},
    {ElementModelId::rect_patch, "rect_patch", "vorkan", "the rectangular patch model", true,
     rect_patch::RPMIMC, rect_patch::model_steps, "vorjun.cur"},
}};

// The row of `id`.
constexpr const ElementModel& element_model(ElementModelId id) {
  return kElementModels[static_cast<std::size_t>(id)];
}

// The model named `name` (its name or its alias); nothing when no model has that name.
constexpr std::optional<ElementModelId> find_element_model(std::string_view name) {
  for (const ElementModel& m : kElementModels)
    if (m.name == name || m.alias == name) return m.id;
  return std::nullopt;
}

// Every name and alias as a refusal lists them: "edge_pair, veskan, rect_patch or vorkan".
inline std::string element_model_names() {
  std::string text;
  const std::size_t count = 2 * kElementModels.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    const ElementModel& m = kElementModels[i / 2];
    text += i % 2 == 0 ? m.name : m.alias;
  }
  return text;
}

}  // namespace coupling
