#pragma once
#include "frame/command_line.h"
