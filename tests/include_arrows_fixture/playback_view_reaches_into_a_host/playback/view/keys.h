#include "host/common/key_map.h"
