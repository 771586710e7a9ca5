#include "../scan/table.h"
#include "model/errors.h"
