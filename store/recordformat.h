// The records of the data file, one per line (LF, CR LF or a lone CR):
// "h" project header with its name, "d" date record of 43 characters (five
// dates and two flags), "t" task text, "w" wait text. Here they are split
// from bytes, checked and taken by the rules of the load, and written.
// Nothing here reads or writes a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "store/records.h"

// Longest record one read takes; the rest of a longer line is read next as
// a record of its own.
constexpr std::size_t MAXREAD = 179;
// A date record is taken from this many characters on; the rest is ignored.
constexpr std::size_t DATERECORD = 43;

// Splits the records off a text that loses what was split off its front
// and may grow at its end. next gives the next record at the start of
// bytes (what is left each time): its first take characters, and the
// number of characters it uses with its line end (returned). A line end
// counts as the one character it was on the old system, so a file with
// CR LF or CR reads exactly as the same file with LF. 0 when bytes may hold
// only the start of the record and more are to come (atend false), or are
// empty. Each CR is looked for once, not once a line.
class RecordSplitter {
 public:
  std::size_t next(std::string_view bytes, bool atend, std::size_t& take);

 private:
  // The first line end in the first window characters of bytes, or window.
  std::size_t lineend(std::string_view bytes, std::size_t window);

  std::size_t nocr_ = 0;  // the text left begins with this many characters, none a CR
  std::size_t used_ = 0;  // what the last call split off
};

// Receives what the records hold, in the order of the file.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // A project header: the project with its name (no links, no tasks).
  virtual void project(const Project& project) = 0;
  // A task of the last project, complete with its texts (no links, no
  // sortkey), once its last record is read.
  virtual void task(const Task& task) = 0;
  // A record the load reports and skips: the message and the record.
  virtual void skipped(const char* message, std::string_view record) = 0;
};

// The rules of the load: which project and task a record belongs to, and
// what is skipped with which message. take each record in turn, then
// finish.
class RecordRules {
 public:
  // With fields false the records are only checked: the projects and
  // tasks handed to the sink hold no names, dates or texts.
  explicit RecordRules(RecordSink& sink, bool fields = true) : sink_(sink), fields_(fields) {}
  void take(std::string_view record);
  // Takes each record that splitter splits off the front of bytes in turn
  // (every one when atend): the number of characters they used.
  std::size_t takeall(RecordSplitter& splitter, std::string_view bytes, bool atend);
  void finish();

 private:
  void header(std::string_view record);
  void dates(std::string_view record);
  void text(std::string_view record, const char* noproject, const char* notask, char (&field)[60]);
  void endtask();

  RecordSink& sink_;
  bool fields_;
  bool project_ = false;  // a header was read
  bool task_ = false;     // a date record was taken since the last header
  Task current_{};
};

// Every record of bytes through the rules into sink.
void takerecords(std::string_view bytes, RecordSink& sink, bool fields = true);

// What the rules make of bytes, checked only: how many projects they
// hold, and whether the load would skip a record.
struct RecordCount {
  std::size_t projects = 0;
  bool skipped = false;
};
RecordCount countrecords(std::string_view bytes);

// Whether bytes read whole as records: false, with the number of the first
// line that is no record the load takes and that line, where one is not.
// A last line without its line end may be cut short, so it counts as one
// only when it is a whole date record.
bool allrecords(std::string_view bytes, std::size_t& badline, std::string_view& badrecord);

// The columns of a task's date record after its "d": the five dates and
// the two flags, written as "1" when not 0.
void appenddates(std::string& out, const Task& task);
// The records of the projects of list: every record ended by LF, the tasks
// in list order, a blank-only text left out.
void appendrecords(std::string& out, const Project* list);
// The same text on its own.
std::string formatrecords(const Project* list);
// The same text handed to put in pieces of blocksize (the last one
// shorter), so that a large one is never made whole; false as soon as put
// is.
bool putrecords(const Project* list, std::size_t blocksize, const std::function<bool(std::string_view)>& put);
