// The program action's test program: writes its working directory and then
// each argument, one a line, into "args.txt" beside itself.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  std::string out(self, static_cast<size_t>(n));
  out = out.substr(0, out.rfind('/') + 1) + "args.txt";
  char cwd[PATH_MAX] = {};
  if (!::getcwd(cwd, sizeof cwd)) return 1;
  const std::string temp = out + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f, "%s\n", cwd);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename(temp.c_str(), out.c_str()) == 0 ? 0 : 1;
}
