// The file layer: every call by path is its own.
#include <fcntl.h>
#include <unistd.h>

int Drop(int dir, const char* name) { return ::unlinkat(dir, name, 0); }
int Folder(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY); }
