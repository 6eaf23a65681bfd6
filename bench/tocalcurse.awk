# Turns a project.dat into calcurse's todo file, one to-do a task, so that
# "calcurse -t" lists the same open tasks with their dates:
#   awk -f tocalcurse.awk project.dat > todo
# A task on the critical path has priority 1, any other 5; an ended task is
# a completed to-do (negative priority), which "-t" reads and leaves out.
# The pending start and the date due follow the description, as the due
# report shows them. The lines come in calcurse's own order (open before
# completed, then by priority and text), as calcurse saves the file.
function flush(    text, p) {
  if (!pending) return
  pending = 0
  text = desc
  if (started == blank && ended == blank && sched != blank) text = text ", start " sched
  if (cur != blank) text = text ", due " cur
  else if (orig != blank) text = text ", due " orig
  p = critical == "1" ? 1 : 5
  # A sort key ahead of each line: open (0) or completed (1), priority, text.
  printf "%d %d %s\t[%s%d] %s\n", ended != blank, p, text, ended != blank ? "-" : "", p, text | order
}
BEGIN { blank = "        "; order = "LC_ALL=C sort -t '\t' -k1,1 | cut -f2-" }
{ sub(/\r$/, "") }
/^h/ { flush(); inproject = 1; next }
/^d/ && inproject && length($0) >= 43 {
  flush(); pending = 1; desc = ""
  started = substr($0, 2, 8); ended = substr($0, 10, 8); cur = substr($0, 18, 8)
  sched = substr($0, 26, 8); orig = substr($0, 34, 8); critical = substr($0, 43, 1)
  next
}
/^t/ && pending { desc = substr($0, 2) }
END { flush(); close(order) }
