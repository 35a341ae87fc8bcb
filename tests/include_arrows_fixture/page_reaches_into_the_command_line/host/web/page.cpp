#include "host/native/terminal/status_line.h"
