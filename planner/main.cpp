#include <cstdio>
int main() { std::puts("DUEBOOK, Version 2.21."); return 0; }
