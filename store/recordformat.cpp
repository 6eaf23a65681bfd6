// Splitting, checking and writing the data file's records.
#include "store/recordformat.h"

#include <algorithm>

namespace {

// Where the dates of a date record begin, eight columns each, counted from
// its "d"; the two flags follow them.
constexpr std::size_t STARTEDCOLUMN = 1;
constexpr std::size_t ENDEDCOLUMN = 9;
constexpr std::size_t CURDUECOLUMN = 17;
constexpr std::size_t SCHEDSTARTCOLUMN = 25;
constexpr std::size_t ORIGDUECOLUMN = 33;
constexpr std::size_t FLAGSCOLUMN = 41;

void takedate(char (&date)[9], std::string_view record, std::size_t column) {
  std::memcpy(date, record.data() + column, 8);
  date[8] = '\0';
}

// A flag column: the code of its character less that of "0".
int16_t takeflag(char c) { return int16_t(static_cast<unsigned char>(c) - '0'); }

void appendline(std::string& out, char kind, std::string_view text) {
  out += kind;
  out.append(text);
  out += '\n';
}

}  // namespace

std::size_t RecordSplitter::lineend(std::string_view bytes, std::size_t window) {
  const char* const start = bytes.data();
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', window));
  const std::size_t end = lf != nullptr ? std::size_t(lf - start) : window;
  // The next CR is looked for once, through to the end of what is there:
  // most files hold none, and the lines up to one need no look of their own.
  if (nocr_ < end) {
    const auto* cr = static_cast<const char*>(std::memchr(start + nocr_, '\r', bytes.size() - nocr_));
    nocr_ = cr != nullptr ? std::size_t(cr - start) : bytes.size();
  }
  return std::min(end, nocr_);
}

std::size_t RecordSplitter::next(std::string_view bytes, bool atend, std::size_t& take) {
  // What the last call split off is gone from the front.
  nocr_ = nocr_ > used_ ? nocr_ - used_ : 0;
  used_ = 0;
  // A line end within reach: at most MAXREAD characters before an LF or a
  // lone CR, or MAXREAD - 1 before a CR LF.
  const std::size_t window = std::min(bytes.size(), MAXREAD + 1);
  const std::size_t end = lineend(bytes, window);
  const bool whole = atend || window == MAXREAD + 1;
  // A CR whose next character is not read yet may begin a CR LF.
  if (!whole && (end == window || (end + 1 == bytes.size() && bytes[end] == '\r'))) return 0;
  take = end;
  if (end + 1 < window && bytes[end] == '\r' && bytes[end + 1] == '\n') return used_ = end + 2;
  if (end < std::min(window, MAXREAD)) return used_ = end + 1;
  // No line end within MAXREAD characters: the first MAXREAD form a record
  // of their own and the rest is read next.
  take = std::min(bytes.size(), MAXREAD);
  return used_ = take;
}

void RecordRules::endtask() {
  if (task_) sink_.task(current_);
}

void RecordRules::header(std::string_view record) {
  endtask();
  Project project{};
  if (fields_) setfield(project.name, record.substr(1));
  sink_.project(project);
  project_ = true;
  task_ = false;
}

void RecordRules::dates(std::string_view record) {
  if (!project_) return sink_.skipped("Date record sfound before first project\n", record);
  if (record.size() < DATERECORD) return sink_.skipped("Date record is too short\n", record);
  endtask();
  task_ = true;
  if (!fields_) return;
  current_.description[0] = current_.waitingfor[0] = '\0';
  takedate(current_.started, record, STARTEDCOLUMN);
  takedate(current_.ended, record, ENDEDCOLUMN);
  takedate(current_.curdue, record, CURDUECOLUMN);
  takedate(current_.schedstart, record, SCHEDSTARTCOLUMN);
  takedate(current_.origdue, record, ORIGDUECOLUMN);
  current_.milestone = takeflag(record[FLAGSCOLUMN]);
  current_.critical = takeflag(record[FLAGSCOLUMN + 1]);
  std::memcpy(current_.sortkey, "        ", sizeof current_.sortkey);
}

// A task or wait text: the rest of the record, for the current task,
// replacing an earlier one.
void RecordRules::text(std::string_view record, const char* noproject, const char* notask, char (&field)[60]) {
  if (!project_) return sink_.skipped(noproject, record);
  if (!task_) return sink_.skipped(notask, record);
  if (fields_) setfield(field, record.substr(1));
}

void RecordRules::take(std::string_view record) {
  switch (record.empty() ? '\0' : record[0]) {
    case 'h':
      return header(record);
    case 'd':
      return dates(record);
    case 't':
      return text(record, "Task record found before first project record\n",
                  "Task record found with no corresponding Date Record\n", current_.description);
    case 'w':
      return text(record, "Wait record found before first project record\n",
                  "Wait record found with no corresponding Date Record\n", current_.waitingfor);
    default:
      return sink_.skipped("Invalid record type\n", record);
  }
}

std::size_t RecordRules::takeall(RecordSplitter& splitter, std::string_view bytes, bool atend) {
  std::size_t at = 0, length = 0;
  while (const std::size_t used = splitter.next({bytes.data() + at, bytes.size() - at}, atend, length)) {
    take({bytes.data() + at, length});
    at += used;
  }
  return at;
}

void RecordRules::finish() {
  endtask();
  task_ = false;
}

void takerecords(std::string_view bytes, RecordSink& sink, bool fields) {
  RecordRules rules(sink, fields);
  RecordSplitter splitter;
  rules.takeall(splitter, bytes, true);
  rules.finish();
}

namespace {

// The longest date columns and the longest lines of a task.
constexpr std::size_t DATECOLUMNS = DATERECORD - 1;
constexpr std::size_t TASKLINES = 1 + DATECOLUMNS + 1 + 2 * (1 + TASKTEXTMAX + 1);

// Writes the date columns of a task at at; gives the place after them.
char* putdatecolumns(char* at, const Task& task) {
  for (const char* date : {task.started, task.ended, task.curdue, task.schedstart, task.origdue}) {
    std::memcpy(at, date, 8);
    at += 8;
  }
  *at++ = task.milestone != 0 ? '1' : '0';
  *at++ = task.critical != 0 ? '1' : '0';
  return at;
}

// A text line of a task, unless the text is blank-only. The field is
// copied whole, a copy of one size, and only its text is kept.
template <std::size_t size>
char* puttext(char* at, char kind, const char (&field)[size]) {
  const std::string_view text = fieldtext(field);
  if (blankonly(text)) return at;
  *at++ = kind;
  std::memcpy(at, field, size - 1);
  at += text.size();
  *at++ = '\n';
  return at;
}

// Counts the projects and notes a skipped record.
class RecordCounter : public RecordSink {
 public:
  void project(const Project&) override { ++count.projects; }
  void task(const Task&) override {}
  void skipped(const char*, std::string_view) override { count.skipped = true; }
  RecordCount count;
};

}  // namespace

RecordCount countrecords(std::string_view bytes) {
  RecordCounter counter;
  takerecords(bytes, counter, false);
  return counter.count;
}

bool allrecords(std::string_view bytes, std::size_t& badline, std::string_view& badrecord) {
  RecordCounter check;
  RecordRules rules(check, false);
  RecordSplitter splitter;
  std::size_t line = 0, take = 0;
  for (std::string_view rest = bytes; const std::size_t used = splitter.next(rest, true, take);
       rest.remove_prefix(used)) {
    ++line;
    const std::string_view record = rest.substr(0, take);
    rules.take(record);
    const bool cut = used == rest.size() && used == take && !(record[0] == 'd' && take >= DATERECORD);
    if (check.count.skipped || cut) {
      badline = line;
      badrecord = record;
      return false;
    }
  }
  return true;
}

void appenddates(std::string& out, const Task& task) {
  char columns[DATECOLUMNS];
  out.append(columns, std::size_t(putdatecolumns(columns, task) - columns));
}

namespace {

// The lines of every record of list appended to out, each task's made in a
// buffer of their own and appended at once; after each header and each
// task, out goes to flush, which may empty it. False as soon as flush is.
template <typename Flush>
bool eachrecord(std::string& out, const Project* list, Flush flush) {
  for (const Project* project = list; project != nullptr; project = project->next) {
    appendline(out, 'h', projectname(project));
    if (!flush()) return false;
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      char lines[TASKLINES];
      char* at = lines;
      *at++ = 'd';
      at = putdatecolumns(at, *task);
      *at++ = '\n';
      at = puttext(at, 't', task->description);
      at = puttext(at, 'w', task->waitingfor);
      out.append(lines, std::size_t(at - lines));
      if (!flush()) return false;
    }
  }
  return true;
}

}  // namespace

void appendrecords(std::string& out, const Project* list) {
  eachrecord(out, list, [] { return true; });
}

std::string formatrecords(const Project* list) {
  std::string out;
  appendrecords(out, list);
  return out;
}

bool putrecords(const Project* list, std::size_t blocksize, const std::function<bool(std::string_view)>& put) {
  std::string block;
  // Room for a block and the header or task that crosses its end.
  block.reserve(blocksize + std::max(TASKLINES, 1 + sizeof Project::name));
  const auto flush = [&] {
    std::size_t sent = 0;
    for (; block.size() - sent >= blocksize; sent += blocksize)
      if (!put(std::string_view(block).substr(sent, blocksize))) return false;
    block.erase(0, sent);
    return true;
  };
  return eachrecord(block, list, flush) && (block.empty() || put(block));
}
