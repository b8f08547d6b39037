#include <cstdio>

int main(int argc, char** argv)
{
  (void)argc;
  std::fprintf(stderr, "%s: the player is not built yet.\n", argc > 0 ? argv[0] : "nzqcreator");
  return 1;
}
