// The byte reader opening the device itself, which is the native host's business.
#include <fcntl.h>
