#include "host/native/files/input_file.h"
