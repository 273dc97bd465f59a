// Links and the real places behind names: what keeps the tool from deleting or writing
// anything outside its tree through a link.
#pragma once

#include <cstdint>
#include <string>

namespace pk {

// A link is a symbolic link (POSIX), or on Windows a reparse point (a junction, a symbolic
// link to a folder or a file) or any name whose resolved path is not the name itself. Paths name
// the link itself and take no trailing separator.
bool IsLink(const std::string& path);
// Absolute path of an existing file or folder with every link followed, no trailing separator;
// empty when it cannot be resolved (missing, a dangling link, no access).
std::string RealPath(const std::string& path);
// What a link holds: the path it names, made absolute against the link's folder; empty when
// `path` is no link or its target cannot be read.
// POSIX: readlink; Windows: the reparse point's print name, or for a link that shows none its resolved path.
std::string StoredLinkPath(const std::string& path);
// A link's target, for messages: its resolved path, else the path it names.
std::string LinkTarget(const std::string& path);
// True when both resolve and `path` resolves to `folder` or to something below it.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// Number of names (hard links) an existing file has; 0 when it cannot be read.
uint32_t HardLinkCount(const std::string& path);

}  // namespace pk
