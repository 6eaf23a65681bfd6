// A program that uses nothing: linked with one library's whole archive and
// the libraries below it, it links only when that library needs no symbol
// of a layer above.
int main() { return 0; }
