#include "host/native/tune_source.h"
