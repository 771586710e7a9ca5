#include <string>
#include <CLI/CLI.hpp>
#include "scan/table.h"
