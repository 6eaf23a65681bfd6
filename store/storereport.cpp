// The notes of a load or a save.
#include "store/storereport.h"

#include <cerrno>
#include <cstring>
#include <string_view>

void addnote(StoreReport& report, std::string text, bool keywait) {
  // The fields not given keep their defaults, so a plain note has recordlength 0.
  report.notes.push_back({std::move(text), keywait});
}

namespace {

// The "*** ERROR *** Unable to <verb> <path>" of the step that failed, to
// which the reason and the line end are added.
std::string failureline(StoreReport& report, StoreStep step, const std::string& path, int error) {
  struct Verb {
    StoreStep step;
    const char* verb;
  };
  static constexpr Verb verbs[] = {
      {StoreStep::open, "open"},        {StoreStep::read, "read"},     {StoreStep::write, "write"},
      {StoreStep::sync, "sync"},        {StoreStep::close, "close"},   {StoreStep::movebak, "delete"},
      {StoreStep::createbak, "create"}, {StoreStep::rename, "rename"}, {StoreStep::syncfolder, "sync"},
  };
  // Stays empty for a step the table lacks, such as StoreStep::none.
  const char* verb = "";
  for (const Verb& v : verbs)
    if (v.step == step) verb = v.verb;
  // The report holds one failure: a later call overwrites the step and error, while the notes add
  // up.
  report.failed = step;
  report.error = error;
  return std::string("*** ERROR *** Unable to ") + verb + " " + path;
}

}  // namespace

void notefailure(StoreReport& report, StoreStep step, const std::string& path, int error) {
  addnote(report, failureline(report, step, path, error) + ": " + errortext(error) + "\n");
}

void notemissing(StoreReport& report, StoreStep step, const std::string& path) {
  // ENOENT still goes into report.error, though the note gives no reason.
  addnote(report, failureline(report, step, path, ENOENT) + "\n");
}

void noteskipped(StoreReport& report, const char* message, std::string_view record) {
  std::string text = message;
  text.append(record);
  text += "\nRecord skipped.\n\n";
  addnote(report, std::move(text));
  // The record follows the message directly: a message of 10 bytes and a record of 40 give
  // recordstart 10 and recordlength 40.
  report.notes.back().recordstart = std::strlen(message);
  report.notes.back().recordlength = record.size();
  ++report.skipped;
}

// NOTREGULAR is -1, not a system error number, so it is sorted out before strerror.
const char* errortext(int error) { return error == NOTREGULAR ? "Not a regular file" : std::strerror(error); }
