// Writes a deterministic project.dat for benchmarks: N tasks over N/50
// projects, dates around 22 December 2026, about 30% finished, 10%
// milestones, a mix of open, started and waiting tasks, descriptions of
// about 30 characters. Each project's tasks stand in the planner's own
// order (by the date that orders them), as the planner writes them.
//
// usage: gendata N [SEED] > project.dat
// Each SEED gives another file of the same make; 0, the default, the first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct GenTask {
  std::string schedstart, started, ended, curdue, origdue;
  std::string description, waitingfor;
  int milestone = 0, critical = 0;
  std::string key;
};

// A small fixed generator, so every run writes the same file.
uint64_t state = 0x9E3779B97F4A7C15ull;
uint32_t nextrandom() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return uint32_t(state >> 11);
}
int below(int n) { return int(nextrandom() % uint32_t(n)); }

const char* const words[] = {"review", "draft", "order", "call", "fix", "plan", "paint",
                             "check", "write", "send", "the", "new", "garden", "report",
                             "budget", "supplier", "roof", "meeting", "invoice", "backup"};

std::string datetext(int offset) {
  // Offsets in days from 22 December 2026 at noon UTC.
  std::time_t base = 1797940800;  // 2026-12-22 12:00:00 UTC
  std::time_t t = base + std::time_t(offset) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", tm.tm_year % 100, tm.tm_mon + 1,
                tm.tm_mday);
  return text;
}

const std::string unset(8, ' ');

std::string description() {
  std::string text;
  while (text.size() < 26) {
    if (!text.empty()) text += ' ';
    text += words[below(20)];
  }
  return text;
}

GenTask maketask() {
  GenTask t;
  t.schedstart = t.started = t.ended = t.curdue = t.origdue = unset;
  int start = below(240) - 180;  // most work began in the past half year
  if (below(10) < 8) t.schedstart = datetext(start);
  bool finished = below(10) < 3;
  bool started = finished || below(10) < 4;
  if (started) t.started = datetext(start + below(10));
  int due = start + 20 + below(90);
  if (below(10) < 8) t.origdue = datetext(due);
  if (below(10) < 5) t.curdue = datetext(due + below(30));
  if (finished) t.ended = datetext(std::min(start + 10 + below(60), -1));
  t.description = description();
  if (below(10) < 2) t.waitingfor = "answer from " + std::string(words[below(20)]);
  t.milestone = below(10) == 0;
  t.critical = below(5) == 0;
  // The date that orders the task: ended, curdue, origdue, started, schedstart.
  t.key = t.schedstart;
  for (const std::string* d : {&t.started, &t.origdue, &t.curdue, &t.ended})
    if ((*d)[0] != ' ') t.key = *d;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s N [SEED]\n", argv[0]);
    return 1;
  }
  long total = std::atol(argv[1]);
  if (const uint64_t seed = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0; seed != 0) {
    // Spread the seed over the state's bits; never zero (xorshift would stay zero).
    state ^= seed * 0xBF58476D1CE4E5B9ull;
    if (state == 0) state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 8; ++i) nextrandom();
  }
  long projects = std::max(1L, total / 50);
  std::string out;
  for (long p = 0; p < projects; ++p) {
    long count = total / projects + (p < total % projects ? 1 : 0);
    std::vector<GenTask> tasks;
    tasks.reserve(size_t(count));
    for (long i = 0; i < count; ++i) tasks.push_back(maketask());
    // All dates lie within 2025-2028, so text order is date order here;
    // unset keys (blanks) come first either way.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const GenTask& a, const GenTask& b) { return a.key < b.key; });
    out += "hProject " + std::to_string(p + 1) + " " + words[p % 20] + "\n";
    for (const GenTask& t : tasks) {
      out += 'd' + t.started + t.ended + t.curdue + t.schedstart + t.origdue;
      out += char('0' + t.milestone);
      out += char('0' + t.critical);
      out += "\nt" + t.description + "\n";
      if (!t.waitingfor.empty()) out += "w" + t.waitingfor + "\n";
    }
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
