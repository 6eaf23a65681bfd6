/*
 * Appends 42 characters in the column order takedates reads: eight per date, whatever it holds,
 * then two flags.
 */
#include "store/datecolumns.h"

void appenddatecolumns(std::string& out, const Task& task) {
  out.append(task.started, 8);
  out.append(task.ended, 8);
  out.append(task.curdue, 8);
  out.append(task.schedstart, 8);
  out.append(task.origdue, 8);
  out += task.milestone != 0 ? '1' : '0';
  out += task.critical != 0 ? '1' : '0';
}
