// Any bytes through the key decoder, pushed whole and cut in two at any
// point: no crash, every event well formed, nothing left waiting after a
// flush, and the same events either way, since a terminal's bytes may come
// in any number of reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/keydecoder.h"

namespace {

bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.kind == b.kind && a.code == b.code && a.row == b.row && a.column == b.column;
}

void drain(KeyDecoder& decoder, bool flush, std::size_t limit, std::vector<KeyEvent>& events) {
  for (;;) {
    KeyEvent e = decoder.next(flush);
    if (e.kind == KeyEvent::NONE) return;
    if (events.size() >= limit) std::abort();  // more events than bytes
    if (e.kind == KeyEvent::KEY && (e.code == 0 || (e.code > 255 && (e.code & 0xFF) != 0))) std::abort();
    events.push_back(e);
  }
}

std::vector<KeyEvent> decodeinparts(std::string_view bytes, std::size_t cut) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.push(bytes.substr(0, cut));
  drain(decoder, false, bytes.size(), events);
  decoder.push(bytes.substr(cut));
  drain(decoder, false, bytes.size(), events);
  drain(decoder, true, bytes.size(), events);
  if (decoder.pending()) std::abort();
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is cut in two pushes.
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  const std::vector<KeyEvent> whole = decodeinparts(bytes, bytes.size());
  const std::vector<KeyEvent> split = decodeinparts(bytes, cut);
  if (whole.size() != split.size()) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (!same(whole[i], split[i])) std::abort();
  return 0;
}
