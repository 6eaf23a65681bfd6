// The task card: one task on a full screen under the labels that the task
// forms share, read-only.
#include "planner/taskcard.h"

#include <cstring>

#include "console/forms.h"
#include "console/keys.h"
#include "console/screen.h"

namespace {

// Draws one task as a read-only card and waits for a key. The dates and texts go through a table
// of rows, while the two flags are drawn apart because they need showflagat. The result tells the
// caller whether to go on to the next task.
constexpr int16_t labelcolumn = 2;
constexpr int16_t valuecolumn = 22;

}  // namespace

int16_t taskcard(const Project* project, const Task* task, std::string_view title) {
  newscreen();
  showat(6, 26, "DUEBOOK PROGRAM");
  // Centres the title around column 40: 30 characters start at column 25, while 80 would give 0
  // and are moved to 1.
  int column = 40 - int(title.size()) / 2;
  showstoredat(8, int16_t(column < 1 ? 1 : column), title);
  showat(10, 1, "PROJECT:");
  showstoredat(10, 12, projectname(project));

  struct TextLine {
    int16_t row;
    const char* label;
    std::string_view value;
  };
  const TextLine lines[] = {
      {12, "Scheduled start:", fieldtext(task->schedstart)},
      {13, "Date started:", fieldtext(task->started)},
      {14, "Date ended:", fieldtext(task->ended)},
      {15, "Original date due:", fieldtext(task->origdue)},
      {16, "Current date due:", fieldtext(task->curdue)},
      {17, "Description:", taskdescription(task)},
      {18, "Waiting for:", taskwaitingfor(task)},
  };
  for (const TextLine& line : lines) {
    showat(line.row, labelcolumn, line.label);
    showstoredat(line.row, valuecolumn, line.value);
  }
  showat(19, labelcolumn, "Milestone?");
  showflagat(19, valuecolumn, task->milestone);
  showat(20, labelcolumn, "Critical path?");
  showflagat(20, valuecolumn, task->critical);

  showat(22, 1, "Press any key for next task.");
  // Esc gives 0, which ends the caller's browsing.
  return waitkey() == KEY_ESC ? 0 : 1;
}
