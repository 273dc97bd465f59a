// The component may see the library's binary interface, and nothing else of it.
#include "archive/Component.h"
#include "unzdll/UnzDllApi.h"
#include "unzdll/Session.h"
#include "../unzdll/Engine.h"
