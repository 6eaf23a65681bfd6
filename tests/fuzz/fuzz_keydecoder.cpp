// Any bytes, split at any point, through the key decoder: no crash, every
// event well formed, and nothing left waiting after a flush.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is cut in two pushes.
  size_t cut = size > 1 ? data[0] % size : 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (cut > bytes.size()) cut = bytes.size();
  KeyDecoder decoder;
  auto drain = [&](bool flush) {
    for (size_t guard = 0;; ++guard) {
      if (guard > bytes.size() + 1) std::abort();  // more events than bytes
      KeyEvent e = decoder.next(flush);
      if (e.kind == KeyEvent::NONE) return;
      if (e.kind == KeyEvent::KEY && e.code > 255 && (e.code & 0xFF) != 0) std::abort();
    }
  };
  decoder.push(bytes.substr(0, cut));
  drain(false);
  decoder.push(bytes.substr(cut));
  drain(false);
  drain(true);
  if (decoder.pending()) std::abort();
  return 0;
}
