// The archive's open is this file's own; a delete is not.
#include <fcntl.h>
#include <unistd.h>

int OpenArchive(const char* path) { return ::open(path, O_RDONLY | O_NOFOLLOW); }
int Drop(const char* path) { return ::unlink(path); }  // refused: unlink
