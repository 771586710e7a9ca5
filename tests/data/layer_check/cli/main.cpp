#include "sweep/study_file.h"
