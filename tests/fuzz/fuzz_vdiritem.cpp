// Any bytes as a vdir item: parsed, its view taken, a task changed by it,
// then that task written back into the item. Whatever the bytes hold, the
// view's texts fit their fields and hold no line end, the item written back
// parses, and, where libical writes the item as it read it (it writes a
// bare CR in a text as it stands, which then reads otherwise), reads as the
// task it was written from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "store/records.h"
#include "sync/icalitem.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "vdir item: %s\n", what);
  std::abort();
}

void checktexts(const ItemView& view) {
  for (std::string_view text : {fieldtext(view.task.description), fieldtext(view.task.waitingfor),
                                std::string_view(view.project)}) {
    check(text.find_first_of("\r\n", 0) == std::string_view::npos, "a line end in a text");
    check(text.find('\0') == std::string_view::npos, "a NUL in a text");
  }
  check(view.project.size() < sizeof Project::name, "a project name longer than its field");
}

const char* const today = "27/01/05";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IcalPtr calendar = parsecalendar({reinterpret_cast<const char*>(data), size});
  icalcomponent* todo = calendar ? todoof(calendar.get()) : nullptr;
  if (todo == nullptr) return 0;
  const ItemView view = readview(todo, today);
  checktexts(view);
  bool stable = true;
  {
    IcalPtr copy = parsecalendar(calendartext(calendar.get()));
    icalcomponent* copied = copy ? todoof(copy.get()) : nullptr;
    const ItemView reread = copied != nullptr ? readview(copied, today) : ItemView{};
    for (int field = 0; field < ITEMFIELDS; ++field)
      stable = stable && copied != nullptr && samefield(reread, view, static_cast<ItemField>(field));
  }

  Task task{};
  for (char(*date)[9] : {&task.schedstart, &task.started, &task.ended, &task.curdue, &task.origdue})
    std::memcpy(*date, "        ", 9);
  setdescription(&task, "Water the roses");
  std::memcpy(task.curdue, "27/01/10", 9);
  std::string project = "Garden";
  takeview(view, taskview(project, task, today), true, task, project, today);
  std::memcpy(task.schedstart, "27/01/02", 9);  // a change of the planner's own

  puttask(todo, project, task, today, true);
  IcalPtr again = parsecalendar(calendartext(calendar.get()));
  check(again != nullptr, "the item written does not parse");
  icalcomponent* written = todoof(again.get());
  check(written != nullptr, "the item written holds no VTODO");
  const ItemView back = readview(written, today);
  checktexts(back);
  const ItemView wanted = taskview(project, task, today);
  for (int field = 0; field < ITEMFIELDS && stable; ++field)
    if (!samefield(back, wanted, static_cast<ItemField>(field))) {
      std::fprintf(stderr, "vdir item: field %d of the item written reads otherwise\n", field);
      std::abort();
    }
  return 0;
}
