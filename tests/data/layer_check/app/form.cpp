#include <QWidget>
#include "frame/progress_bar.h"
