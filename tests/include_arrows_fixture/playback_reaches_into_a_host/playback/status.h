#include "host/native/files/tune_source.h"
