#include "study/axes.h"
#include "uq/sobol.h"
#include "frame/command_line.h"
