#include <cstdio>
int main(int argc, char** argv) {
  if (argc < 5) {
    std::printf("Correct form:  %s filename hh:mm {a|p} description\n", argv[0]);
    return 1;
  }
  return 0;
}
