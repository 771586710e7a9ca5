#include <pybind11/pybind11.h>
#include "frame/command_line.h"
#include "study/axes.h"
#include "search/lattice.h"
