"""duebook --export ics read back by a real iCalendar parser (python3-icalendar).

usage: export_test.py FIXEDTIME DUEBOOK

A data file of tasks in code page 437, one row of the table per task, is
exported with the clock fixed; every VTODO field of every task is checked,
then the raw lines (CR LF, folding at 75 octets, whole UTF-8 characters).
"""

import datetime
import os
import subprocess
import sys
import tempfile
import unittest

import icalendar

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from datarecords import BLANK, task  # noqa: E402

FIXEDTIME, DUEBOOK = sys.argv[1], sys.argv[2]
MOMENT = "2026-12-22 12:00:00"

PROJECT = "Garden; home \u00e9"  # a semicolon and a code page 437 character
LONG = "Long \u2554" + "\u2550" * 38 + "\u2557 text of boxes"  # 59 characters, 139 octets
assert len(LONG) == 59
FULL75 = "," * 8 + "x" * 51
FULL76 = "," * 9 + "y" * 50


# (task record, the fields its VTODO must have); None: no VTODO at all.
TASKS = [
    (task("Current due only", curdue="27/01/10"), {"DUE": datetime.date(2027, 1, 10)}),
    (task("Original due only", origdue="26/12/20"), {"DUE": datetime.date(2026, 12, 20)}),
    (task("Current over original", curdue="27/01/15", origdue="27/01/05"), {"DUE": datetime.date(2027, 1, 15)}),
    (task("Start only", sched="27/02/01"), {"DTSTART": datetime.date(2027, 2, 1)}),
    (task("Start and due", sched="27/01/02", curdue="27/01/09"),
     {"DTSTART": datetime.date(2027, 1, 2), "DUE": datetime.date(2027, 1, 9)}),
    (task("Milestone", curdue="27/01/20", milestone=1), {"DUE": datetime.date(2027, 1, 20), "milestone": True}),
    (task("Critical", curdue="27/01/21", critical=1), {"DUE": datetime.date(2027, 1, 21), "PRIORITY": 1}),
    (task("Both flags", curdue="27/01/22", milestone=1, critical=1),
     {"DUE": datetime.date(2027, 1, 22), "milestone": True, "PRIORITY": 1}),
    (task("Ended", started="26/12/01", ended="26/12/20", curdue="26/12/21"),
     {"DUE": datetime.date(2026, 12, 21), "STATUS": "COMPLETED", "COMPLETED": (2026, 12, 20)}),
    (task("Waiting", curdue="27/01/11", wait="Reply from Bob, Inc.; soon \\ or later"),
     {"DUE": datetime.date(2027, 1, 11), "DESCRIPTION": "Reply from Bob, Inc.; soon \\ or later"}),
    # "SUMMARY:" and the escaped text fill exactly 75 octets, and one more.
    (task(FULL75, curdue="27/01/17"), {"DUE": datetime.date(2027, 1, 17)}),
    (task(FULL76, curdue="27/01/18"), {"DUE": datetime.date(2027, 1, 18)}),
    (task("Buy seeds, soil; pots \u00bd", curdue="27/01/12"), {"DUE": datetime.date(2027, 1, 12)}),
    (task(LONG, curdue="27/01/13", wait="\u2560" * 30), {"DUE": datetime.date(2027, 1, 13), "DESCRIPTION": "\u2560" * 30}),
    (task("Last century", curdue="99/12/31"), {"DUE": datetime.date(1999, 12, 31)}),
    (task("New century", origdue="00/01/05"), {"DUE": datetime.date(2000, 1, 5)}),
    # A start planned after the due date may not be DTSTART (RFC 5545: DUE
    # is later than DTSTART); the due date stays.
    (task("Start after due", sched="27/03/01", curdue="27/02/01"), {"DUE": datetime.date(2027, 2, 1)}),
    # The current date due does not read as a date: the original one decides.
    (task("Bad current due", curdue="ab/cd/ef", origdue="27/01/14"), {"DUE": datetime.date(2027, 1, 14)}),
    # A day past the end of its month is the day the due-date report counts
    # to, in the next month.
    (task("Past the month's end", curdue="27/02/30"), {"DUE": datetime.date(2027, 3, 2)}),
    (task("Twin", curdue="27/01/16"), {"DUE": datetime.date(2027, 1, 16)}),
    (task("Twin", curdue="27/01/16"), {"DUE": datetime.date(2027, 1, 16)}),
    (task("No dates"), None),
    (task("Started and ended, no dates", started="26/12/01", ended="26/12/02"), None),
    (task("Dates that are no dates", curdue="ab/cd/ef", sched="--/--/--", origdue="no date!"), None),
]

OTHER_PROJECT = "Work, office"


def datafile(tasks):
    lines = ["h" + PROJECT]
    for record, _ in tasks:
        lines += record
    lines += ["h" + OTHER_PROJECT] + task("Other project", curdue="27/01/30")
    return ("\n".join(lines) + "\n").encode("cp437")


def export(folder, tz="UTC"):
    env = dict(os.environ, ORG_DATA=folder, TZ=tz)
    run = subprocess.run([FIXEDTIME, "-f", MOMENT, DUEBOOK, "--export", "ics"], env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, timeout=30)
    return run


def todos(data):
    calendar = icalendar.Calendar.from_ical(data)
    for component in calendar.walk():
        assert not component.errors, component.errors
    return calendar, calendar.walk("VTODO")


def categories(todo):
    return [str(c) for c in todo["CATEGORIES"].cats]


class Export(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="duebook-export-")
        self.write(TASKS)

    def tearDown(self):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    def write(self, tasks):
        with open(os.path.join(self.folder, "project.dat"), "wb") as out:
            out.write(datafile(tasks))

    def exported(self, tz="UTC"):
        run = export(self.folder, tz)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        return run.stdout

    def test_every_field_of_every_task(self):
        calendar, found = todos(self.exported())
        self.assertEqual(str(calendar["VERSION"]), "2.0")
        self.assertEqual(str(calendar["PRODID"]), "-//duebook//duebook 2.21//EN")
        # The planner keeps a project's tasks in date order: tasks are found
        # by their summary.
        expected = [(record[1][1:], fields) for record, fields in TASKS if fields is not None]
        self.assertEqual(len(found), len(expected) + 1)
        bysummary = {}
        for todo in found:
            bysummary.setdefault(str(todo["SUMMARY"]), []).append(todo)
        for summary, fields in expected:
            with self.subTest(summary=summary):
                self.assertIn(summary, bysummary)
                todo = bysummary[summary].pop()
                self.assertEqual(todo.decoded("DTSTAMP"),
                                 datetime.datetime(2026, 12, 22, 12, 0, tzinfo=datetime.timezone.utc))
                self.assertTrue(str(todo["UID"]).endswith("@duebook"))
                for name in ("DUE", "DTSTART"):
                    if name in fields:
                        self.assertEqual(todo[name].params.get("VALUE"), "DATE")
                        self.assertEqual(type(todo.decoded(name)), datetime.date)
                        self.assertEqual(todo.decoded(name), fields[name])
                    else:
                        self.assertNotIn(name, todo)
                self.assertEqual(categories(todo), [PROJECT] + (["Milestone"] if fields.get("milestone") else []))
                if "PRIORITY" in fields:
                    self.assertEqual(int(todo["PRIORITY"]), 1)
                else:
                    self.assertNotIn("PRIORITY", todo)
                if "STATUS" in fields:
                    self.assertEqual(str(todo["STATUS"]), "COMPLETED")
                    self.assertEqual(todo.decoded("COMPLETED"),
                                     datetime.datetime(*fields["COMPLETED"], tzinfo=datetime.timezone.utc))
                else:
                    self.assertNotIn("STATUS", todo)
                    self.assertNotIn("COMPLETED", todo)
                if "DESCRIPTION" in fields:
                    self.assertEqual(str(todo["DESCRIPTION"]), fields["DESCRIPTION"])
                else:
                    self.assertNotIn("DESCRIPTION", todo)
        other = found[-1]
        self.assertEqual(str(other["SUMMARY"]), "Other project")
        self.assertEqual(other.decoded("DUE"), datetime.date(2027, 1, 30))

    def test_uids_are_unique(self):
        _, found = todos(self.exported())
        uids = [str(todo["UID"]) for todo in found]
        self.assertEqual(len(set(uids)), len(uids), uids)

    def test_uid_stays_when_the_current_due_date_or_the_state_changes(self):
        before = {str(t["SUMMARY"]): str(t["UID"]) for t in todos(self.exported())[1]}
        changed = [(task("Current over original", curdue="27/02/15", origdue="27/01/05", started="26/12/10",
                         ended="26/12/21", critical=1, wait="Now waiting"), None)]
        self.write(changed + TASKS[3:])
        after = {str(t["SUMMARY"]): str(t["UID"]) for t in todos(self.exported())[1]}
        self.assertEqual(after["Current over original"], before["Current over original"])
        for summary, uid in before.items():
            if summary in after:
                self.assertEqual(after[summary], uid, summary)
        # Another original date due or description is another task.
        self.write([(task("Current over original", curdue="27/01/15", origdue="27/01/06"), None),
                    (task("Current over original!", curdue="27/01/15", origdue="27/01/05"), None)])
        again = [str(t["UID"]) for t in todos(self.exported())[1]][:2]
        self.assertEqual(len(again), 2)
        self.assertNotIn(before["Current over original"], again)

    def test_completed_is_the_start_of_the_day_ended_in_local_time(self):
        _, found = todos(self.exported(tz="CET-1"))
        ended = [t for t in found if str(t["SUMMARY"]) == "Ended"][0]
        self.assertEqual(ended.decoded("COMPLETED"),
                         datetime.datetime(2026, 12, 19, 23, 0, tzinfo=datetime.timezone.utc))

    def test_lines_end_in_crlf_and_fold_at_75_octets_between_characters(self):
        data = self.exported()
        self.assertTrue(data.endswith(b"END:VCALENDAR\r\n"))
        lines = data[:-2].split(b"\r\n")
        folded = 0
        for line in lines:
            self.assertNotIn(b"\n", line)
            self.assertNotIn(b"\r", line)
            self.assertLessEqual(len(line), 75, line)
            line.decode("utf-8")  # a character cut in two would not decode
            if line.startswith(b" "):
                folded += 1
        self.assertGreaterEqual(folded, 2)
        # A line is folded only where its next octet would pass 75.
        self.assertIn(b"SUMMARY:" + b"\\," * 8 + b"x" * 51, lines)
        at = lines.index(b"SUMMARY:" + b"\\," * 9 + b"y" * 49)
        self.assertEqual(lines[at + 1], b" y")
        unfolded = data.replace(b"\r\n ", b"").decode("utf-8").split("\r\n")
        self.assertIn("SUMMARY:" + LONG, unfolded)
        self.assertIn("SUMMARY:Buy seeds\\, soil\\; pots \u00bd", unfolded)
        # The parser splits CATEGORIES at escaped commas too; a comma in a
        # project's name is checked on the line itself.
        self.assertIn("CATEGORIES:Work\\, office", unfolded)
        self.assertIn("CATEGORIES:Garden\\; home \u00e9,Milestone", unfolded)

    def test_no_projects_give_an_empty_calendar(self):
        with open(os.path.join(self.folder, "project.dat"), "wb"):
            pass
        data = self.exported()
        self.assertEqual(data, b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//duebook//duebook 2.21//EN\r\n"
                               b"END:VCALENDAR\r\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
