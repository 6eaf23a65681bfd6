// Find: the match, the prompt, the chooser of the tasks found, and the
// lines of --find.
#include "planner/find.h"

#include <span>

#include "base/codepage.h"
#include "base/textcase.h"
#include "base/utf8.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/screen.h"
#include "planner/chooser.h"
#include "planner/listout.h"
#include "planner/taskforms.h"
#include "store/taskdates.h"

namespace {

constexpr int16_t askrow = 22;
constexpr int16_t askcolumn = 24;  // after "Find tasks containing:"
constexpr int askwidth = 40;       // to column 63; the heading quotes it whole

unsigned char codeat(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(foldcase(static_cast<unsigned char>(c)));
  return out;
}

// Whether text holds needle (already folded), each code of text folded.
bool holdsfolded(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && foldcase(codeat(text, at + k)) == codeat(needle, k)) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// ---- the screens ----

// The columns of the chooser's lines, and how much of each text they show.
constexpr int16_t projectcolumn = 8;
constexpr std::size_t projectcells = 20;
constexpr int16_t taskcolumn = 29;
constexpr std::size_t taskcells = 29;
constexpr int16_t statuscolumn = 60;
constexpr int16_t duecolumn = 70;

const ScreenText foundhead[] = {
    {1, 26, "DUEBOOK PROGRAM"}, {3, 25, "Select a task"},  {5, projectcolumn, "Project"},
    {5, taskcolumn, "Task"},    {5, statuscolumn, "Status"}, {5, duecolumn, "Due"},
};

std::string_view cut(std::string_view text, std::size_t cells) { return text.substr(0, cells); }

// The head, with the text asked for centred on row 2, and a line for each
// task of the page: its number, project, description, status and due date.
void drawfoundpage(std::string_view text, std::span<FoundTask* const> page) {
  newscreen();
  showtexts(foundhead);
  const std::string heading = "Tasks containing \"" + std::string(text) + "\"";
  showstoredat(2, int16_t(40 - int(heading.size()) / 2), heading);
  int count = 0;
  for (const FoundTask* found : page) {
    const auto row = int16_t(7 + count);
    shownumat(row, 1, int16_t(++count));
    showstoredat(row, projectcolumn, cut(projectname(found->project), projectcells));
    showstoredat(row, taskcolumn, cut(taskdescription(found->task), taskcells));
    showat(row, statuscolumn, statusword(found->task));
    showstoredat(row, duecolumn, std::string_view(shownduedate(found->task), 8));
    choosableline(row, count);
  }
}

void shownomatch(std::string_view text) {
  clearline(askrow);
  showstoredat(askrow, 1, "No tasks contain \"" + std::string(text) + "\".");
  showat(askrow + 1, 1, "Press any key to return to menu.");
  waitkey();
}

}  // namespace

std::vector<FoundTask> findmatches(std::string_view text) {
  const std::string needle = folded(text);
  std::vector<FoundTask> found;
  for (Project* project = projectlist; project != nullptr; project = project->next)
    for (Task* task = project->tasks; task != nullptr; task = task->next)
      if (holdsfolded(taskdescription(task), needle) || holdsfolded(taskwaitingfor(task), needle))
        found.push_back({nullptr, project, task});
  for (std::size_t i = 1; i < found.size(); ++i) found[i - 1].next = &found[i];
  return found;
}

void findtasks() {
  // The menu's items are no click targets here: a click off the field
  // gives no key.
  clearregions();
  char entry[askwidth + 1] = {};
  padright(entry, askwidth);
  showat(askrow, 1, "Find tasks containing:");
  textfield(askrow, askcolumn, entry);
  if (editfields() == 0) return;
  trimright(entry);
  if (entry[0] == ' ') return;  // a text that begins with a blank is empty
  const std::string text = entry;
  std::vector<FoundTask> found = findmatches(text);
  if (found.empty()) {
    shownomatch(text);
    return;
  }
  FoundTask* chosen =
      choosepaged(found.data(), "task", [&text](std::span<FoundTask* const> page) { drawfoundpage(text, page); });
  if (chosen != nullptr) updatechosen(chosen->project, chosen->task);
}

std::size_t writefound(std::string_view text) {
  ListingOut out;
  const std::vector<FoundTask> found = findmatches(text);
  for (const FoundTask& each : found) {
    const std::string_view due(shownduedate(each.task), 8);
    const std::string_view status = statusword(each.task);
    out.writestored(projectname(each.project));
    out.write("  ");
    out.writestored(taskdescription(each.task));
    if (!status.empty() || dateisset(due.data())) {
      out.write("  ");
      out.writestored(due);
    }
    if (!status.empty()) {
      out.write("  ");
      out.write(status);
    }
    out.write("\n");
  }
  return found.size();
}

std::optional<std::string> cp437argument(std::string_view utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    const long c = nextutf8(utf8, i);
    if (c < 0) {
      text += utf8[at];
      continue;
    }
    const int code = cp437fromunicode(static_cast<char32_t>(c));
    if (code < 0) return std::nullopt;
    text += static_cast<char>(code);
  }
  return text;
}
