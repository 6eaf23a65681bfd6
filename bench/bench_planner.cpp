// In-process benchmarks of the planner's costs that grow with the number of
// tasks: load, save (with its syncs), the save's check for changes saved
// elsewhere on its own, a save that merges such changes, the due-date
// report written to a file (from the records, and the login report straight
// from the file's bytes), the project counts of the selection screen, and
// the overdue walk.
//
// The data files come from gendata; BENCH_DATA names the folder holding
// project-<N>.dat for every N benchmarked (bench/run.sh makes them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/output.h"
#include "planner/duereport.h"
#include "planner/loadsave.h"
#include "planner/projects.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/records.h"
#include "store/taskdates.h"

namespace fs = std::filesystem;

namespace {

const char today[] = "26/12/22";

// A scratch data folder holding a copy of the generated file for N; for
// N = 0 a file of one project without tasks, whose costs are the fixed part
// of every run.
std::string datafolder(long n) {
  const char* source = std::getenv("BENCH_DATA");
  fs::path from = fs::path(source ? source : "bench-data") / ("project-" + std::to_string(n) + ".dat");
  fs::path folder = fs::temp_directory_path() / ("duebook-bench-" + std::to_string(n));
  fs::create_directories(folder);
  if (n == 0) {
    std::FILE* empty = std::fopen((folder / "project.dat").c_str(), "w");
    std::fputs("hEmpty\n", empty);
    std::fclose(empty);
  } else {
    fs::copy_file(from, folder / "project.dat", fs::copy_options::overwrite_existing);
  }
  setenv("ORG_DATA", folder.c_str(), 1);
  makepaths();
  return folder;
}

// Standard output sent to a file for the time of a call. The file is opened
// once and rewound for each call, so that its opening is not measured.
class OutputFile {
 public:
  explicit OutputFile(const char* path) : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~OutputFile() { close(fd_); }
  template <typename Body>
  void run(Body body) {
    conflush();
    lseek(fd_, 0, SEEK_SET);
    int saved = dup(1);
    dup2(fd_, 1);
    body();
    conflush();
    dup2(saved, 1);
    close(saved);
  }

 private:
  int fd_;
};

template <typename Body>
void tofile(const char* path, Body body) {
  OutputFile(path).run(body);
}

void loadonce() {
  clearprojects();
  changed = 0;
  tofile("/dev/null", [] { loaddata(); });
}

void pertask(benchmark::State& state, long n) {
  // The CSV output wants every counter in every run: 0 for the empty file.
  if (n == 0) {
    state.counters["per_task"] = 0;
    return;
  }
  state.counters["per_task"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

void BM_load(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  size_t before = 0, after = 0;
  OutputFile out("/dev/null");
  for (auto _ : state) {
    state.PauseTiming();
    clearprojects();
    // Give the freed records back to the system, so that every load starts
    // with fresh memory as a new process does, whatever the size.
    malloc_trim(0);
    before = mallinfo2().uordblks;
    state.ResumeTiming();
    out.run([] { loaddata(); });
    state.PauseTiming();
    after = mallinfo2().uordblks;
    state.ResumeTiming();
  }
  pertask(state, n);
  state.counters["bytes_per_task"] = n > 0 ? double(after - before) / double(n) : 0;
}

void BM_save(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  OutputFile out("/dev/null");
  for (auto _ : state) {
    changed = 1;
    out.run([] { savedata(); });
  }
  pertask(state, n);
}

// The check every save makes before it writes: project.dat read again and
// compared with the bytes last read or written. This is the part of
// BM_save that a save without the check would not have.
void BM_changecheck(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  for (auto _ : state) {
    std::string ondisk;
    int error = 0;
    readwhole(datpath, ondisk, error);
    benchmark::DoNotOptimize(ondisk == basebytes);
  }
  pertask(state, n);
}

// The file with the texts of 1% of its tasks changed, as another machine
// would have saved it.
std::string changedelsewhere(std::string_view bytes) {
  std::string changed;
  changed.reserve(bytes.size() + bytes.size() / 1000);
  long tasks = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    if (line.starts_with("t") && tasks++ % 100 == 0) line += " (changed elsewhere)";
    changed += line;
    changed += '\n';
    start = end + 1;
  }
  return changed;
}

// A save after another machine changed 1% of the tasks: the check finds
// the change, the records of the file and of the base are read, merged with
// those in memory and written.
void BM_savemerge(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  const std::string theirs = changedelsewhere(basebytes);
  for (auto _ : state) {
    state.PauseTiming();
    loadonce();
    {
      std::FILE* file = std::fopen(datpath.c_str(), "w");
      std::fwrite(theirs.data(), 1, theirs.size(), file);
      std::fclose(file);
    }
    changed = 1;
    state.ResumeTiming();
    tofile("/dev/null", [] { savedata(); });
  }
  pertask(state, n);
}

void BM_duereport(benchmark::State& state) {
  long n = state.range(0);
  std::string report = datafolder(n) + "/report.txt";
  loadonce();
  std::snprintf(startstamp, sizeof startstamp, "%s 12:00:00", today);
  OutputFile out(report.c_str());
  for (auto _ : state) out.run([] { benchmark::DoNotOptimize(duereport()); });
  pertask(state, n);
}

// The login report ("-f") straight from the file's bytes, read once before.
void BM_loginreport(benchmark::State& state) {
  long n = state.range(0);
  const std::string folder = datafolder(n);
  std::string bytes;
  int error = 0;
  readwhole(folder + "/project.dat", bytes, error);
  std::snprintf(startstamp, sizeof startstamp, "%s 12:00:00", today);
  OutputFile out((folder + "/report.txt").c_str());
  for (auto _ : state) out.run([&] { benchmark::DoNotOptimize(duereportfrom(bytes)); });
  pertask(state, n);
}

void BM_counts(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  for (auto _ : state) {
    long due = 0;
    for (const Project* p = projectlist; p; p = p->next) due += countproject(p, today).due;
    benchmark::DoNotOptimize(due);
  }
  pertask(state, n);
}

void BM_overdue(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  for (auto _ : state) {
    long shown = 0;
    for (const Project* p = projectlist; p; p = p->next)
      for (const Task* t = p->tasks; t; t = t->next)
        if (!taskdone(t) && taskisdue(t, today)) ++shown;
    benchmark::DoNotOptimize(shown);
  }
  pertask(state, n);
}

void sizes(benchmark::internal::Benchmark* b) {
  const char* most = std::getenv("BENCH_MAX");
  long limit = most ? std::atol(most) : 1000000;
  for (long n = 1000; n <= limit; n *= 10) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

// The same sizes after an empty file, for the fixed cost of each run.
void sizesfromempty(benchmark::internal::Benchmark* b) {
  b->Arg(0);
  sizes(b);
}

}  // namespace

BENCHMARK(BM_load)->Apply(sizesfromempty);
BENCHMARK(BM_save)->Apply(sizesfromempty);
BENCHMARK(BM_changecheck)->Apply(sizesfromempty);
BENCHMARK(BM_savemerge)->Apply(sizes);
BENCHMARK(BM_duereport)->Apply(sizesfromempty);
BENCHMARK(BM_loginreport)->Apply(sizesfromempty);
BENCHMARK(BM_counts)->Apply(sizes);
BENCHMARK(BM_overdue)->Apply(sizes);

BENCHMARK_MAIN();
