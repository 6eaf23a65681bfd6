// Character tests that do not depend on the C locale: the data file, the
// alarm file and typed dates are read byte by byte in ASCII.
#pragma once

constexpr bool isasciidigit(char c) { return c >= '0' && c <= '9'; }
