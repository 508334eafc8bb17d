#pragma once
// The study of tables already in memory (a front end that holds the study file's tables as
// its own objects, as the Python package holds a dict): the same reader and refusals as a
// study file's text, with no text in between. `name` stands for the file in messages;
// relative file names are taken from the current folder. Throws StudyError.

#include <string>

#include <toml++/toml.h>

#include "study/study.hpp"

namespace study {

Study read_study_table(const toml::table& root, const std::string& name);

}  // namespace study
