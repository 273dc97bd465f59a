// Nothing here opens, creates, links, renames, deletes or changes a file by path: no line may be
// named. fopen(name) in a comment, std::ifstream in a header's name, and the algorithms are no calls.
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

struct Tree {
  bool remove(const std::string& name);
  void open();
  static void rename(int from, int to);
};

bool Tree::remove(const std::string& name) { return name.empty(); }

void Fine(Tree& tree, Tree* other, std::vector<int>& v, const fs::path& p, std::error_code& ec) {
  // fopen("a", "r"); std::ifstream in("a"); remove("a"); CreateFileW(L"a");
  /* unlink("a");
     fs::remove_all(p); */
  const char* text = "std::ofstream out; fs::remove(p); _wunlink(L\"a\"); /* unlink(";
  const char* raw = R"x(fopen("a") and )" unlink("b"))x";
  const char quote = '"';
  const char32_t wide = U'\'';
  const long big = 1'000'000;  // a digit separator opens no character literal: fopen(
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  std::remove(std::execution::par, v.begin(), v.end(), big);
  remove(v.begin(), v.end(), quote);
  std::ranges::remove(v, wide);
  const auto algorithm = &std::remove<int*, int>;
  std::copy(v.begin(), v.end(), v.begin());
  tree.remove("a");
  other->open();
  Tree::rename(1, 2);
  Holder<Tree>::rename(1, 2);
  const auto when = fs::last_write_time(p);
  const bool there = fs::exists(p, ec) && fs::status(p).type() == fs::file_type::regular;
  const auto room = fs::space(p);
  std::string link("a");
  bool open = link.empty();
  InputFile::Open(text, raw);
}
