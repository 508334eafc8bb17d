#pragma once
// The bounds every front end puts on the values it takes live in the one rule table of
// study/validate.hpp (with study::bounds, the names the tools read them by).

#include "study/validate.hpp"
