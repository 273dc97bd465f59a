// The file, path and text helpers in one include: paths (`Paths.h`), files and folders
// (`Files.h`), links (`Links.h`), the system's error texts (`SystemError.h`) and numbers as
// text (`NumberText.h`).
#pragma once

#include "util/Files.h"
#include "util/Links.h"
#include "util/NumberText.h"
#include "util/Paths.h"
#include "util/SystemError.h"
