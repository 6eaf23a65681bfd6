// Pages are populated with madvise(MADV_POPULATE_WRITE), which writes no
// byte and changes nothing the memory holds; threads share a large range.
#include "store/prefault.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

#if defined(MADV_POPULATE_WRITE)
// Below this, the threads' start costs more than they save.
constexpr std::size_t smallest = std::size_t(8) << 20;
constexpr unsigned mostthreads = 4;

struct Part {
  char* start = nullptr;
  std::size_t size = 0;
  pthread_t thread{};
  bool running = false;
};

void populate(char* start, std::size_t size) { madvise(start, size, MADV_POPULATE_WRITE); }

void* populatepart(void* part) {
  const Part& p = *static_cast<Part*>(part);
  populate(p.start, p.size);
  return nullptr;
}
#endif

}  // namespace

void prefault(void* start, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  const auto pagesize = std::uintptr_t(sysconf(_SC_PAGESIZE));
  // Whole pages only: madvise takes a page-aligned start, and the pages
  // that start and size share with other memory are present already or
  // fault on demand.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + pagesize - 1) & ~(pagesize - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(pagesize - 1);
  if (end <= first || end - first < smallest) return;
  char* const base = reinterpret_cast<char*>(first);
  const std::size_t length = end - first;

  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, mostthreads);
  const std::size_t partsize = (length / threads + pagesize - 1) & ~(pagesize - 1);
  Part parts[mostthreads];
  // The helpers take no signal: the program's handlers run on the threads
  // it expects them on.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (unsigned i = 1; i < threads; ++i) {
    Part& part = parts[i];
    part.start = base + i * partsize;
    if (part.start >= base + length) break;
    part.size = std::min(partsize, std::size_t(base + length - part.start));
    part.running = pthread_create(&part.thread, nullptr, populatepart, &part) == 0;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The first part here; a part whose thread did not start, here too.
  populate(base, std::min(partsize, length));
  for (unsigned i = 1; i < threads; ++i) {
    Part& part = parts[i];
    if (part.running)
      pthread_join(part.thread, nullptr);
    else if (part.size != 0)
      populate(part.start, part.size);
  }
#else
  (void)start;
  (void)size;
#endif
}
