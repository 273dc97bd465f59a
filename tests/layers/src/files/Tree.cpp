// The file layer reaching up to one of its users: it knows none of them.
#include "files/ConfinedTree.h"
#include "util/Paths.h"
#include "settings/IniFile.h"
