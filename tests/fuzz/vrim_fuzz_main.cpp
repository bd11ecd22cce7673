// Whole-program fuzz driver (for AFL++'s fork server): one input file holds a command line
// and one or two small FASTA files:
//
//   <options separated by blanks>\n<first file>[\n=\n<second file>]
//
// The FASTA parts are written to temporary files and vrim runs on them with the options,
// its results going to /dev/null. Options that name files (-o) are dropped, so an input can
// never write anywhere else.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "main/driver.h"

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w && words.size() < 24) words.push_back(w);
  return words;
}

std::string WriteTemp(const std::string& tag, const std::string& bytes) {
  std::string name = "/tmp/vrim_fuzz_" + std::to_string(getpid()) + "_" + tag + ".fa";
  std::ofstream(name, std::ios::binary) << bytes;
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  std::ifstream in(argv[1], std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t eol = all.find('\n');
  std::string options = eol == std::string::npos ? all : all.substr(0, eol);
  std::string rest = eol == std::string::npos ? "" : all.substr(eol + 1);
  size_t sep = rest.find("\n=\n");
  std::vector<std::string> files;
  files.push_back(WriteTemp("1", sep == std::string::npos ? rest : rest.substr(0, sep)));
  if (sep != std::string::npos) files.push_back(WriteTemp("2", rest.substr(sep + 3)));

  std::vector<std::string> args = {"vrim"};
  std::vector<std::string> words = SplitWords(options);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-o" || words[i] == "--output") {
      ++i;  // drop the option and its file name
      continue;
    }
    args.push_back(words[i]);
  }
  args.insert(args.end(), files.begin(), files.end());
  args.push_back("-o");
  args.push_back("/dev/null");
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // Temporary files go when the process ends, however vrim ends it.
  static std::vector<std::string> cleanup = files;
  std::atexit([] {
    for (auto& f : cleanup) unlink(f.c_str());
  });
  int rc = vrim::VrimMain(static_cast<int>(args.size()), cargv.data());
  return rc;
}
