#include "base/textcase.h"

int downcase(int code) { return code >= 'A' && code <= 'Z' ? code + 32 : code; }

int upcase(int code) { return code >= 'a' && code <= 'z' ? code - 32 : code; }

namespace {

// The capitals of code page 437 beyond ASCII and their small letters.
struct CasePair {
  int capital;
  int small;
};
constexpr CasePair cp437pairs[] = {
    {0x80, 0x87},  // Ç ç
    {0x9A, 0x81},  // Ü ü
    {0x90, 0x82},  // É é
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0xA5, 0xA4},  // Ñ ñ
    {0xE4, 0xE5},  // Σ σ
    {0xE8, 0xED},  // Φ φ
};

}  // namespace

int foldcase(int code) {
  if (code < 0x80) return downcase(code);
  for (const CasePair& pair : cp437pairs)
    if (pair.capital == code) return pair.small;
  return code;
}
