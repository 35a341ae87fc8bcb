// The protocol reading the live mixer's tap, which sits above it.
#include "host/common/live_mix/register_tap.h"
