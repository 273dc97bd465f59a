// The final path of an open handle, shared by the Windows twins that compare a handle with the
// place it was reached by. Windows only; the handle is a HANDLE, kept as void* so that no
// header includes an OS header.
#pragma once

#include <string>

namespace pk {

// The handle's path with every link resolved, as a drive path (C:\...) or a share (\\server\...),
// without the long-path prefix; empty when the system cannot give it (Wine gives none beyond the
// classic length limit).
std::string FinalPath(void* handle);

}  // namespace pk
