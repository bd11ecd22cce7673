// Whole-program fuzz driver (for AFL++'s fork server): one input file holds a command line
// and one or two small FASTA files:
//
//   <options separated by blanks>\n<first file>[\n=\n<second file>]
//
// The FASTA parts are written to a private temporary folder and vrim runs on them with the
// options. The word after -o names what the results go to, never a path of the input: "1" or
// "2" is that input file itself, "L1"/"L2" a symbolic link to it, "H1"/"H2" a hard link to
// it, anything else a result file of the folder that holds older results. Without -o the
// results go to /dev/null. However vrim ends, the inputs must be byte-identical afterwards
// and no temporary file may be left in the folder; otherwise the driver aborts (a finding).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

std::string g_folder;
std::string g_inputs[2];
int g_nb_inputs = 0;
const char* const kKnownNames[] = {"1.fa", "2.fa", "L1", "L2", "H1", "H2", "out.txt"};

std::string Path(const std::string& name) {
  return g_folder + "/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The inputs unchanged and nothing unknown in the folder (a temporary result left behind);
// then the folder goes.
void CheckAndRemoveFolder() {
  bool broken = false;
  for (int i = 0; i < g_nb_inputs; ++i)
    broken |= ReadAll(Path(std::to_string(i + 1) + ".fa")) != g_inputs[i];
  if (DIR* d = opendir(g_folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool known = false;
      for (const char* k : kKnownNames) known |= name == k;
      broken |= !known;
      unlink(Path(name).c_str());
    }
    closedir(d);
  }
  rmdir(g_folder.c_str());
  if (broken) std::abort();
}

// What the word after -o stands for.
std::string OutputFor(const std::string& word) {
  if (word == "1" || word == "2" || word == "L1" || word == "L2" || word == "H1" || word == "H2") {
    const char which = word.back();
    if (which - '0' > g_nb_inputs) return Path("out.txt");
    return Path(word.size() == 1 ? word + ".fa" : word);
  }
  return Path("out.txt");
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
  char folder[] = "/tmp/vrim_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 0;
  g_folder = folder;
  g_inputs[g_nb_inputs++] = sep == std::string::npos ? rest : rest.substr(0, sep);
  if (sep != std::string::npos) g_inputs[g_nb_inputs++] = rest.substr(sep + 3);
  std::vector<std::string> files;
  for (int i = 0; i < g_nb_inputs; ++i) {
    const std::string name = std::to_string(i + 1) + ".fa";
    std::ofstream(Path(name), std::ios::binary) << g_inputs[i];
    symlink(name.c_str(), Path("L" + std::to_string(i + 1)).c_str());
    link(Path(name).c_str(), Path("H" + std::to_string(i + 1)).c_str());
    files.push_back(Path(name));
  }
  std::ofstream(Path("out.txt"), std::ios::binary) << "older results\n";
  std::atexit(CheckAndRemoveFolder);

  std::vector<std::string> args = {"vrim"};
  std::vector<std::string> words = SplitWords(options);
  bool has_output = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-o" || words[i] == "--output") {
      if (i + 1 == words.size()) break;  // a bare -o would take the first input's name
      args.push_back(words[i]);
      args.push_back(OutputFor(words[++i]));
      has_output = true;
      continue;
    }
    args.push_back(words[i]);
  }
  args.insert(args.end(), files.begin(), files.end());
  if (!has_output) {
    args.push_back("-o");
    args.push_back("/dev/null");
  }
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int rc = vrim::VrimMain(static_cast<int>(args.size()), cargv.data());
  return rc;
}
