// The editor's core reading bank files itself, where the hosts hand it instruments.
#include "banks/bank_reader.h"
