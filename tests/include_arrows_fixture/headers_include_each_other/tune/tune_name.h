#include "tune/tune_title.h"
