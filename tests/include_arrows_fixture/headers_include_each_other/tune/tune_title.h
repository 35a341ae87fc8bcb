#include "tune/tune_name.h"
