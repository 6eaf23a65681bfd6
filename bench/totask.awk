# Turns a project.dat into a JSON array for "task import", one Taskwarrior
# task a task, so that its overdue list works on the same tasks:
#   awk -f totask.awk project.dat > tasks.json
# The project's name is the task's project, the description its description;
# the date started is "start", the date ended "end" (and the task completed),
# the scheduled start "scheduled", the current date due (else the original
# one) "due"; a task on the critical path has priority H, a milestone the tag
# "milestone", and the waiting-for note goes in the field "waitingfor" that
# the bench's rc file declares. Entered on the first of its dates.
function iso(date) { return "20" substr(date, 1, 2) substr(date, 4, 2) substr(date, 7, 2) "T000000Z" }
function quote(text) {
  gsub(/\\/, "\\\\", text); gsub(/"/, "\\\"", text); gsub(/\t/, "\\t", text)
  return "\"" text "\""
}
function flush(    entry, due) {
  if (!pending) return
  pending = 0
  entry = sched != blank ? sched : started != blank ? started : orig != blank ? orig : cur != blank ? cur : ended
  due = cur != blank ? cur : orig
  printf "%s{\"description\":%s,\"project\":%s,\"status\":\"%s\"", count++ ? ",\n" : "", \
    quote(desc), quote(project), ended != blank ? "completed" : "pending"
  printf ",\"entry\":\"%s\"", entry != blank ? iso(entry) : "20260101T000000Z"
  if (started != blank) printf ",\"start\":\"%s\"", iso(started)
  if (ended != blank) printf ",\"end\":\"%s\"", iso(ended)
  if (sched != blank) printf ",\"scheduled\":\"%s\"", iso(sched)
  if (due != blank) printf ",\"due\":\"%s\"", iso(due)
  if (critical == "1") printf ",\"priority\":\"H\""
  if (milestone == "1") printf ",\"tags\":[\"milestone\"]"
  if (waiting != "") printf ",\"waitingfor\":%s", quote(waiting)
  printf "}"
}
BEGIN { blank = "        "; printf "[" }
{ sub(/\r$/, "") }
/^h/ { flush(); inproject = 1; project = substr($0, 2); next }
/^d/ && inproject && length($0) >= 43 {
  flush(); pending = 1; desc = ""; waiting = ""
  started = substr($0, 2, 8); ended = substr($0, 10, 8); cur = substr($0, 18, 8)
  sched = substr($0, 26, 8); orig = substr($0, 34, 8)
  milestone = substr($0, 42, 1); critical = substr($0, 43, 1)
  next
}
/^t/ && pending { desc = substr($0, 2); next }
/^w/ && pending { waiting = substr($0, 2) }
END { flush(); print "]" }
