# The yardstick of the due-date report: one pass of awk over project.dat,
# printing the same report as "duebook -f".
#   awk -v today=26/12/22 -f duereport.awk project.dat
function daynum(text,    y, m, d, c, ya) {
  y = substr(text, 1, 2) + 0; m = substr(text, 4, 2) + 0; d = substr(text, 7, 2) + 0
  y += (y < 80) ? 2000 : 1900
  if (m > 2) m -= 3; else { m += 9; y-- }
  c = int(y / 100); ya = y - 100 * c
  return int(146097 * c / 4) + int(1461 * ya / 4) + int((153 * m + 2) / 5) + d + 1721119
}
function ending(date,    n) {
  n = daynum(date) - now
  if (n > 0) return "due in " n " days"
  if (n == 0) { attention = 1; return "DUE TODAY" }
  attention = 1; return "OVERDUE"
}
function flush() {
  if (!pending) return
  pending = 0
  if (started == blank && ended == blank && sched != blank) {
    print "   Task:  " desc " start is " ending(sched); lines++
  }
  if (ended == blank && (cur != blank || orig != blank)) {
    print "   Task:  " desc " end   is " ending(cur != blank ? cur : orig); lines++
  }
}
function closeproject() {
  flush()
  if (inproject && lines == 0) print "   No pending tasks"
}
BEGIN { blank = "        "; now = daynum(today) }
{ sub(/\r$/, "") }
/^h/ { closeproject(); inproject = 1; lines = 0; printf "\nProject:  %s\n", substr($0, 2); next }
/^d/ && inproject && length($0) >= 43 {
  flush(); pending = 1; desc = ""
  started = substr($0, 2, 8); ended = substr($0, 10, 8); cur = substr($0, 18, 8)
  sched = substr($0, 26, 8); orig = substr($0, 34, 8)
  next
}
/^t/ && pending { desc = substr($0, 2) }
END { closeproject(); exit attention ? 1 : 0 }
