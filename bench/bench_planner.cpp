// In-process benchmarks of the planner's costs that grow with the number of
// tasks: load, save (its writes and syncs timed apart), the save's check
// for changes saved elsewhere on its own, a save that merges such changes,
// the due-date report written to a file (from the records, and the login
// report straight from the file's bytes), the project counts of the
// selection screen, and the overdue walk.
//
// The data files come from gendata; BENCH_DATA names the folder holding
// project-<N>.dat for every N benchmarked (bench/run.sh makes them).
//
// Every benchmark starts from a process holding no records or file bytes of
// an earlier one, and runs its body once before it is timed: the figures
// are those of memory the process has had before, as in runs back to back.
// The first run's time is kept apart (the counter first_ms): memory new to
// the process costs a page fault per page, and on a virtual machine whose
// host takes back free memory, far more the first time.
//
// Load, save and the two due-date reports run as the planner runs them:
// once on a file, the report and the save right after its load. Each run
// takes the next of the files of its size (project-<N>-<S>.dat, S from 1,
// beside project-<N>.dat, as many as the folder holds), loaded or read
// untimed just before. Run after run on the very same tasks, the processor
// learns the way each branch of a small file goes (some 10,000 tasks' worth)
// and the figures of the small sizes come out lower than the planner ever
// sees them. BENCH_SAMEFILE=1 times them that way, run after run on the
// records of project-<N>.dat loaded once, for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "planner/duereport.h"
#include "planner/loadsave.h"
#include "planner/projects.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/records.h"
#include "store/taskdates.h"
#include "store/fileread.h"

namespace fs = std::filesystem;

namespace {

const char today[] = "26/12/22";

// Gives back the records and file bytes an earlier benchmark left, and the
// memory they held, so that no benchmark runs beside another's data.
void fresh() {
  clearprojects();
  changed = 0;
  std::string().swap(basebytes);
  malloc_trim(0);
}

// A scratch data folder holding a copy of the generated file for N; for
// N = 0 a file of one project without tasks, for N = 1 one project with one
// task: what a file costs before its tasks do. The fixed part of a run is
// taken from the file of one task, since some of it comes only with the
// first task (the first block of task records is taken).
// The scratch folders of this run, in a folder of its own (two runs on one
// machine never share one), removed when the run ends.
const fs::path& scratchroot() {
  // Never destroyed, so that it is still there when the removal runs.
  static const fs::path* const root = [] {
    std::string pattern = (fs::temp_directory_path() / "duebook-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return new fs::path(pattern);
  }();
  static const bool removal = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(*root, ignored);
  }) == 0;
  (void)removal;
  return *root;
}

std::string datafolder(long n) {
  fresh();
  const char* source = std::getenv("BENCH_DATA");
  fs::path from = fs::path(source ? source : "bench-data") / ("project-" + std::to_string(n) + ".dat");
  fs::path folder = scratchroot() / ("data-" + std::to_string(n));
  fs::create_directories(folder);
  if (n <= 1) {
    std::FILE* file = std::fopen((folder / "project.dat").c_str(), "w");
    std::fputs(n == 0 ? "hEmpty\n" : "hOne task\nd                26/12/3026/12/0126/12/2800\ntPlan the week\n", file);
    std::fclose(file);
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

// The files of a size a benchmark takes in turn, each in a data folder of
// its own, made before the first run, so that no copy of a file comes just
// before the run that reads it. Each run then comes after a load (or read) of its own, as
// the planner's do; for N <= 1 of the same small file. BENCH_SAMEFILE: no
// turns, every run on the file and records already there.
class FileTurns {
 public:
  // The data folder at the start (datafolder's) is the first file's.
  explicit FileTurns(long n) : turns_(std::getenv("BENCH_SAMEFILE") == nullptr) {
    const char* home = std::getenv("ORG_DATA");
    if (n <= 1 || !turns_ || home == nullptr) return;
    home_ = home;
    const char* source = std::getenv("BENCH_DATA");
    const fs::path from = source ? source : "bench-data";
    const std::string stem = "project-" + std::to_string(n);
    folders_.push_back(home_);
    for (int seed = 1;; ++seed) {
      const fs::path file = from / (stem + "-" + std::to_string(seed) + ".dat");
      if (!fs::exists(file)) break;
      const fs::path folder = home_ + "-" + std::to_string(seed);
      fs::create_directories(folder);
      fs::copy_file(file, folder / "project.dat", fs::copy_options::overwrite_existing);
      folders_.push_back(folder.string());
    }
  }
  ~FileTurns() {
    if (!folders_.empty()) usefolder(home_);
  }
  FileTurns(const FileTurns&) = delete;
  FileTurns& operator=(const FileTurns&) = delete;

  // Makes the next file's folder the data folder.
  void placenext() {
    if (folders_.size() < 2) return;
    next_ = (next_ + 1) % folders_.size();
    usefolder(folders_[next_]);
  }
  // Before a run, untimed: the next file's folder made the data folder and
  // its file taken in by takein (loaded or read).
  template <typename Takein>
  void before(benchmark::State& state, Takein takein) {
    if (!turns_) return;
    state.PauseTiming();
    placenext();
    takein();
    state.ResumeTiming();
  }

 private:
  static void usefolder(const std::string& folder) {
    setenv("ORG_DATA", folder.c_str(), 1);
    makepaths();
  }

  bool turns_;
  std::string home_;
  std::vector<std::string> folders_;
  std::size_t next_ = 0;
};

using Clock = std::chrono::steady_clock;

double msince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The time of the first run of a benchmark at a size in this process (ms),
// taken at its first call and given again at every later one, so that the
// repetitions all report the same figure.
double firstrun(const char* name, long n, double ms) {
  static std::map<std::pair<std::string, long>, double> first;
  return first.try_emplace({name, n}, ms).first->second;
}

// The counters of a run. The CSV output wants the same ones in every run:
// per_task, the time per task (0 for the empty file); first_ms, the time
// of the first run; sync_ms and write_ms, the time a run spent in fsync
// and in write; own_ms, the rest of its time, taken run by run (so that
// the disk's moods between repetitions do not fall on it).
void counters(benchmark::State& state, long n, double firstms, double syncms = 0, double writems = 0,
              double ownms = 0) {
  state.counters["per_task"] =
      n == 0 ? benchmark::Counter(0)
             : benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
  state.counters["first_ms"] = firstms;
  state.counters["sync_ms"] = benchmark::Counter(syncms, benchmark::Counter::kAvgIterations);
  state.counters["write_ms"] = benchmark::Counter(writems, benchmark::Counter::kAvgIterations);
  state.counters["own_ms"] = benchmark::Counter(ownms, benchmark::Counter::kAvgIterations);
  if (state.counters.find("bytes_per_task") == state.counters.end()) state.counters["bytes_per_task"] = 0;
}

// Runs body once, untimed by the benchmark, and gives its time (ms) as the
// first run at this size.
template <typename Body>
double warmup(const char* name, long n, Body body) {
  const Clock::time_point start = Clock::now();
  body();
  return firstrun(name, n, msince(start));
}

// Heap in use, blocks of their own (the mapped ones) included.
std::size_t heapinuse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_load(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  size_t before = 0, after = 0;
  OutputFile out("/dev/null");
  // Every load starts as the planner's does: no records, and the records
  // of the load before given back to the system.
  const auto clear = [] {
    clearprojects();
    malloc_trim(0);
  };
  const double first = warmup("load", n, [&] {
    clear();
    out.run([] { loaddata(); });
  });
  FileTurns files(n);
  for (auto _ : state) {
    state.PauseTiming();
    clear();
    files.placenext();
    before = heapinuse();
    state.ResumeTiming();
    out.run([] { loaddata(); });
    state.PauseTiming();
    after = heapinuse();
    state.ResumeTiming();
  }
  state.counters["bytes_per_task"] = n > 0 ? double(after - before) / double(n) : 0;
  counters(state, n, first);
}

// The time spent in fsync and in write, for the save's syncs and writes
// apart from the rest.
double syncms = 0;
double writems = 0;

int timedfsync(int fd) {
  const Clock::time_point start = Clock::now();
  const int result = systemfileops.fsync(fd);
  syncms += msince(start);
  return result;
}

ssize_t timedwrite(int fd, const void* buffer, size_t count) {
  const Clock::time_point start = Clock::now();
  const ssize_t result = systemfileops.write(fd, buffer, count);
  writems += msince(start);
  return result;
}

// A whole save: the check for changes saved elsewhere, the text, the new
// file with its sync, project.bak and the folder's sync. The syncs' time is
// counted apart: it is the disk's, which writes the file's bytes and waits
// for it, and does not grow with the tasks as the rest does. So is the
// writes' time: the system's copy of the text into its file cache, which
// costs far more on memory new to the system (on a virtual machine whose
// host has taken it back) than on memory it had.
void BM_save(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  OutputFile out("/dev/null");
  const auto save = [&] {
    changed = 1;
    out.run([] { savedata(); });
  };
  const double first = warmup("save", n, save);
  FileTurns files(n);
  fileops.fsync = timedfsync;
  fileops.write = timedwrite;
  syncms = writems = 0;
  double ownms = 0;
  for (auto _ : state) {
    files.before(state, loadonce);
    const Clock::time_point start = Clock::now();
    const double syncbefore = syncms, writebefore = writems;
    save();
    ownms += msince(start) - (syncms - syncbefore) - (writems - writebefore);
  }
  fileops = systemfileops;
  counters(state, n, first, syncms, writems, ownms);
}

// The check every save makes before it writes: project.dat read again and
// compared with the bytes last read or written (unchanged here). This is
// the part of BM_save that a save without the check would not have.
void BM_changecheck(benchmark::State& state) {
  long n = state.range(0);
  datafolder(n);
  loadonce();
  const auto check = [] {
    bool same = false;
    int error = 0;
    filematches(datpath, basebytes, same, error);
    benchmark::DoNotOptimize(same);
  };
  const double first = warmup("changecheck", n, check);
  for (auto _ : state) check();
  counters(state, n, first);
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
  counters(state, n, 0);
}

void BM_duereport(benchmark::State& state) {
  long n = state.range(0);
  std::string report = datafolder(n) + "/report.txt";
  loadonce();
  std::snprintf(startstamp, sizeof startstamp, "%s 12:00:00", today);
  OutputFile out(report.c_str());
  const auto run = [&] { out.run([] { benchmark::DoNotOptimize(duereport()); }); };
  const double first = warmup("duereport", n, run);
  FileTurns files(n);
  for (auto _ : state) {
    files.before(state, loadonce);
    run();
  }
  counters(state, n, first);
}

// The login report ("-f") straight from the data file.
void BM_loginreport(benchmark::State& state) {
  long n = state.range(0);
  const std::string folder = datafolder(n);
  std::snprintf(startstamp, sizeof startstamp, "%s 12:00:00", today);
  OutputFile out((folder + "/report.txt").c_str());
  const auto run = [&] { out.run([] { benchmark::DoNotOptimize(duereportfrom(datpath)); }); };
  const double first = warmup("loginreport", n, run);
  FileTurns files(n);
  for (auto _ : state) {
    files.before(state, [] {});
    run();
  }
  counters(state, n, first);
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
  counters(state, n, 0);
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
  counters(state, n, 0);
}

void sizes(benchmark::internal::Benchmark* b) {
  const char* most = std::getenv("BENCH_MAX");
  long limit = most ? std::atol(most) : 1000000;
  for (long n = 1000; n <= limit; n *= 10) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

// The same sizes after an empty file and a file of one task, for the fixed
// cost of each run.
void sizesfromempty(benchmark::internal::Benchmark* b) {
  b->Arg(0);
  b->Arg(1);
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
