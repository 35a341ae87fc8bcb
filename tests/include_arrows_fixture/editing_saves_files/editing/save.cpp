// The editor's core writing the file itself, which is the hosts' business.
#include <fstream>
