// Writes the .xlsx reader's seed corpus (fuzz/corpus/fuzz_xlsx_reader) from the builders in
// xlsx_packages.cpp: make_xlsx_seeds FOLDER.
#include <cstdio>
#include <fstream>

#include "fuzz/xlsx_packages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_xlsx_seeds FOLDER\n");
    return 2;
  }
  for (const auto& [name, bytes] : bontaro::fuzz::XlsxSeeds()) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
