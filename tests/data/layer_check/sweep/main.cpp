#include <CLI/CLI.hpp>
#include <mpi.h>
#include "frame/command_line.h"
#include "study/axes.h"
#include "sweep/study_file.h"
