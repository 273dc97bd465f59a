// A read by path beside the file layer: it would follow a link and wait on a pipe.
#include <fstream>
#include <string>

std::string Height(const std::string& path) {
  std::ifstream in(path);  // a comment naming fopen( is no call
  std::string text;
  in >> text;
  return text + " fopen(";
}
