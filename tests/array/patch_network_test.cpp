#include "array/patch_network.hpp"
