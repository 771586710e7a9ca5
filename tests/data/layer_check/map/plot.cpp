#include "map/plot.h"
#include "study/axes.h"
