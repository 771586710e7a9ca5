#include <vector>
#include <QThread>
