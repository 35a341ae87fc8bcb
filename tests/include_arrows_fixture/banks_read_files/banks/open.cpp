// Bank code opening a file, where it is handed bytes.
#include <fstream>
