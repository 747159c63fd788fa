// The bontaro command-line tool.
#include <cstdio>

int main() {
  std::puts("bontaro: commands arrive with the database engine");
  return 0;
}
