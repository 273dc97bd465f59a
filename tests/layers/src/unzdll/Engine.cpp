// The unzip library reaching into the component: the arrow that must never exist.
#include <vector>

#include "unzdll/Engine.h"
#include "zipformat/ZipFormat.h"
#include "archive/Zip.h"
