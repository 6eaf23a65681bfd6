"""duebook --sync DIR on a vdir of files, read back by a real iCalendar parser.

usage: files_test.py FIXEDTIME DUEBOOK

Each case makes a data folder and a vdir of its own, writes project.dat from
task rows and .ics files from properties, runs --sync with the clock fixed,
and reads every item back through python3-icalendar (by UID) and project.dat
by its records. No server is needed.
"""

import collections
import dataclasses
import datetime
import fcntl
import os
import re
import subprocess
import sys
import tempfile
import unittest

import icalendar

FIXEDTIME, DUEBOOK = sys.argv[1], sys.argv[2]
FIRST = "2027-01-05 12:00:00"  # the first sync of every case
LATER = "2027-01-06 09:00:00"  # the syncs after it
BLANK = " " * 8
UTC = datetime.timezone.utc
STAMP = datetime.datetime(2027, 1, 1, 8, 0, tzinfo=UTC)  # when the phone wrote its items

# The zone of a DUE given with a TZID, as a calendar program sends it.
TOKYO = ["BEGIN:VTIMEZONE", "TZID:Asia/Tokyo", "BEGIN:STANDARD", "DTSTART:19700101T000000",
         "TZOFFSETFROM:+0900", "TZOFFSETTO:+0900", "TZNAME:JST", "END:STANDARD", "END:VTIMEZONE"]


def day(text):
    """The date of a "yy/mm/dd" text, through the century window."""
    yy, mm, dd = (int(part) for part in text.split("/"))
    return datetime.date(1900 + yy if yy >= 80 else 2000 + yy, mm, dd)


# ---- project.dat -----------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Task:
    text: str
    project: str = "Home"
    started: str = BLANK
    ended: str = BLANK
    curdue: str = BLANK
    sched: str = BLANK
    origdue: str = BLANK
    milestone: int = 0
    critical: int = 0
    wait: str = ""

    def record(self):
        lines = ["d" + self.started + self.ended + self.curdue + self.sched + self.origdue
                 + str(self.milestone) + str(self.critical), "t" + self.text]
        if self.wait:
            lines.append("w" + self.wait)
        return lines

    def due(self):
        """The date due that decides: the current one, else the original."""
        return self.curdue if self.curdue != BLANK else self.origdue


def both(date):
    """Both dates due, as a new item's DUE sets them."""
    return {"curdue": date, "origdue": date}


def writedat(folder, tasks, projects=()):
    """project.dat of the tasks, the projects in order of first use after
    the ones named (which may stay empty)."""
    order = list(projects)
    for task in tasks:
        if task.project not in order:
            order.append(task.project)
    lines = []
    for name in order:
        lines.append("h" + name)
        for task in tasks:
            if task.project == name:
                lines += task.record()
    with open(os.path.join(folder, "project.dat"), "wb") as out:
        out.write(("".join(line + "\n" for line in lines)).encode("cp437"))


def readdat(folder):
    """The projects of project.dat in order, and its tasks."""
    with open(os.path.join(folder, "project.dat"), "rb") as data:
        lines = data.read().decode("cp437").splitlines()
    projects, tasks, fields = [], [], None

    def done():
        if fields is not None:
            tasks.append(Task(**fields))

    for line in lines:
        kind, rest = line[:1], line[1:]
        if kind == "h":
            done()
            fields = None
            projects.append(rest)
        elif kind == "d":
            done()
            fields = dict(text="", project=projects[-1], started=rest[0:8], ended=rest[8:16],
                          curdue=rest[16:24], sched=rest[24:32], origdue=rest[32:40],
                          milestone=int(rest[40]), critical=int(rest[41]))
        elif kind == "t":
            fields["text"] = rest
        elif kind == "w":
            fields["wait"] = rest
        else:
            raise AssertionError("not a record of project.dat: %r" % line)
    done()
    return projects, tasks


# ---- .ics files --------------------------------------------------------------

class Raw(str):
    """A property value written as it stands (RRULE, a TZID date-time)."""


def escape(text):
    return text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,").replace("\n", "\\n")


def fold(line):
    """Content lines of at most 75 octets, never cutting a character."""
    out, part = [], ""
    for char in line:
        limit = 75 if not out else 74
        if len((part + char).encode()) > limit:
            out.append(part)
            part = ""
        part += char
    out.append(part)
    return out[:1] + [" " + rest for rest in out[1:]]


def icsline(name, value):
    if isinstance(value, datetime.datetime):
        text = value.astimezone(UTC).strftime("%Y%m%dT%H%M%SZ")
    elif isinstance(value, datetime.date):
        name, text = name + ";VALUE=DATE", value.strftime("%Y%m%d")
    elif isinstance(value, Raw):
        text = value
    elif isinstance(value, (list, tuple)):
        text = ",".join(escape(entry) for entry in value)
    else:
        text = escape(str(value))
    return fold(name + ":" + text)


def component(kind, props):
    lines = ["BEGIN:" + kind]
    for name, value in props.items():
        if isinstance(value, dict):
            lines += component(name, value)
        else:
            lines += icsline(name, value)
    return lines + ["END:" + kind]


def ics(props, kind="VTODO"):
    """A VCALENDAR of one component from its properties (a dict value is a
    subcomponent such as VALARM); DTSTAMP is added when not given."""
    props = dict(props)
    props.setdefault("DTSTAMP", STAMP)
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//example//phone 1.0//EN"]
    if any("TZID=Asia/Tokyo" in name for name in props):
        lines += TOKYO
    lines += component(kind, props) + ["END:VCALENDAR"]
    return "".join(line + "\r\n" for line in lines).encode()


@dataclasses.dataclass
class Item:
    name: str  # its file name in the vdir
    todo: icalendar.Todo
    data: bytes

    def text(self, prop):
        return str(self.todo[prop]) if prop in self.todo else None

    def date(self, prop):
        """A date property (VALUE=DATE, also the X- ones); None when absent."""
        if prop not in self.todo:
            return None
        value = self.todo[prop]
        assert value.params.get("VALUE") == "DATE", (prop, value.params)
        text = value.to_ical().decode() if hasattr(value, "to_ical") else str(value)
        return datetime.datetime.strptime(text, "%Y%m%d").date()

    def categories(self):
        return [str(entry) for entry in self.todo["CATEGORIES"].cats] if "CATEGORIES" in self.todo else None

    def number(self, prop):
        return int(self.todo[prop]) if prop in self.todo else None

    def moment(self, prop):
        """A UTC date-time property (COMPLETED, LAST-MODIFIED, DTSTAMP)."""
        if prop not in self.todo:
            return None
        value = self.todo.decoded(prop)
        assert isinstance(value, datetime.datetime) and value.utcoffset() == datetime.timedelta(0), (prop, value)
        return value

    def due(self):
        return self.date("DUE")


def parse(data):
    """The VTODOs and VEVENTs of a file's bytes; raises when it does not
    parse."""
    calendar = icalendar.Calendar.from_ical(data)
    for part in calendar.walk():
        assert not part.errors, part.errors
    return calendar.walk("VTODO"), calendar.walk("VEVENT")


# ---- the cases' folders --------------------------------------------------------

class Scene:
    """A data folder and a vdir in a temporary folder of their own."""

    def __init__(self, test, tasks=(), projects=()):
        self.test = test
        self.tmp = tempfile.TemporaryDirectory(prefix="duebook-sync-")
        self.root = self.tmp.name
        self.data = os.path.join(self.root, "data")
        self.vdir = os.path.join(self.root, "vdir")
        os.mkdir(self.data)
        os.mkdir(self.vdir)
        if tasks or projects:
            self.write(tasks, projects)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.tmp.cleanup()

    def write(self, tasks, projects=()):
        writedat(self.data, list(tasks), projects)

    def projects(self):
        return readdat(self.data)[0]

    def tasks(self):
        return readdat(self.data)[1]

    def edit(self, changes):
        """Planner-side edits in project.dat: (old task or None, new task or
        None) pairs, None for an addition or a deletion."""
        projects, tasks = readdat(self.data)
        for old, new in changes:
            if old is not None:
                tasks.remove(old)
            if new is not None:
                tasks.append(new)
        self.write(tasks, projects)

    def path(self, name):
        return os.path.join(self.vdir, name)

    def put(self, name, content):
        """A file in the vdir: bytes as they are, or the properties of an item."""
        with open(self.path(name), "wb") as out:
            out.write(content if isinstance(content, bytes) else ics(content))

    def items(self, broken=()):
        """Every VTODO of the vdir by UID; each .ics file but those named
        broken must parse, and no UID may be there twice."""
        found = {}
        for name in sorted(os.listdir(self.vdir)):
            if not name.endswith(".ics") or name in broken:
                continue
            with open(self.path(name), "rb") as file:
                data = file.read()
            todos, events = parse(data)
            if events and not todos:
                continue
            self.test.assertEqual(len(todos), 1, name)
            uid = str(todos[0]["UID"])
            self.test.assertNotIn(uid, found, "UID in two files: %s" % name)
            found[uid] = Item(name, todos[0], data)
        return found

    def item(self, summary, broken=()):
        """The one item of that SUMMARY."""
        matches = [item for item in self.items(broken).values() if item.text("SUMMARY") == summary]
        self.test.assertEqual(len(matches), 1, "items of SUMMARY %r" % summary)
        return matches[0]

    def change(self, summary, props):
        """A folder-side edit, as a phone makes it: the item of that SUMMARY
        rewritten in place with props set (None removes one), SEQUENCE
        raised; props None deletes its file."""
        item = self.item(summary)
        if props is None:
            os.remove(self.path(item.name))
            return
        todo = item.todo
        for name, value in props.items():
            todo.pop(name, None)
            if name == "CATEGORIES":
                todo[name] = icalendar.prop.vCategory(value)
            elif value is not None:
                todo.add(name, value)
        sequence = int(todo.pop("SEQUENCE", 0))
        todo.add("SEQUENCE", sequence + 1)
        todo.pop("LAST-MODIFIED", None)
        todo.add("LAST-MODIFIED", datetime.datetime(2027, 1, 6, 7, 0, tzinfo=UTC))
        calendar = icalendar.Calendar.from_ical(item.data)
        calendar.subcomponents = [part if part.name != "VTODO" else todo for part in calendar.subcomponents]
        self.put(item.name, calendar.to_ical())

    def run(self, *args, moment=FIRST, tz="UTC", cwd=None):
        env = dict(os.environ, ORG_DATA=self.data, TZ=tz)
        return subprocess.run([FIXEDTIME, moment, DUEBOOK, *args], env=env, cwd=cwd or self.root,
                              stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                              timeout=60)

    def sync(self, moment=FIRST, tz="UTC", vdir=None, cwd=None):
        return self.run("--sync", vdir or self.vdir, moment=moment, tz=tz, cwd=cwd)

    def synced(self, moment=FIRST, tz="UTC", vdir=None, cwd=None):
        """A sync that must work: its counts (0, 0, 0 when it printed nothing)."""
        run = self.sync(moment, tz, vdir, cwd)
        self.test.assertEqual((run.returncode, run.stderr.decode()), (0, ""), run.stdout)
        return counts(self.test, run.stdout)

    def uids(self):
        """The UID --export gives each task, by description."""
        run = self.run("--export", "ics")
        self.test.assertEqual(run.returncode, 0, run.stderr)
        return {str(todo["SUMMARY"]): str(todo["UID"]) for todo in parse(run.stdout)[0]}

    def lock(self):
        """The folder's lock, held as a planner holds it; close to release."""
        holder = open(os.path.join(self.data, "project.lck"), "a+")
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return holder


def counts(test, stdout):
    """(N taken, M written, K kept twice) of a sync's one line; nothing
    printed is nothing changed, and a line of three zeros is a fault."""
    if stdout == b"":
        return (0, 0, 0)
    match = re.fullmatch(rb"(\d+) taken, (\d+) written, (\d+) kept twice\n", stdout)
    test.assertIsNotNone(match, stdout)
    result = tuple(int(n) for n in match.groups())
    test.assertNotEqual(result, (0, 0, 0), "a line for a sync that changed nothing")
    return result


def snapshot(*folders):
    """Every file of the folders with its inode, mtime and bytes; the lock
    file's line is the holder's and is left out."""
    state = {}
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name == "project.lck":
                continue
            path = os.path.join(folder, name)
            info = os.stat(path)
            with open(path, "rb") as file:
                state[path] = (info.st_ino, info.st_mtime_ns, file.read())
    return state


def filename(uid):
    return re.sub(r"[^A-Za-z0-9@._-]", "", uid) + ".ics"


def bag(things):
    return collections.Counter(things)


# ---- the fixtures by themselves ----------------------------------------------------

class Fixtures(unittest.TestCase):
    def test_project_dat_reads_back_as_written(self):
        tasks = [Task("Call Ann \u00e9", curdue="27/01/10", origdue="27/01/08", wait="Bob; soon"),
                 Task("Report", project="Work", started="27/01/01", ended="27/01/03", sched="27/01/02",
                      milestone=1, critical=1)]
        with Scene(self, tasks, projects=["Empty"]) as scene:
            with open(os.path.join(scene.data, "project.dat"), "rb") as data:
                lines = data.read().split(b"\n")
            self.assertEqual(lines[0], b"hEmpty")
            self.assertEqual(len(lines[2]), 43)
            self.assertEqual(scene.projects(), ["Empty", "Home", "Work"])
            self.assertEqual(scene.tasks(), tasks)

    def test_an_item_parses_with_every_kind_of_property(self):
        props = {"UID": "a1@phone", "SUMMARY": "Milk, eggs; \u8cb7\u3044\u7269 " + "x" * 70,
                 "DUE": datetime.date(2027, 1, 10),
                 "X-DUEBOOK-ORIGINAL-DUE": datetime.date(2027, 1, 8), "CATEGORIES": ["Home", "Milestone"],
                 "COMPLETED": datetime.datetime(2027, 1, 3, 10, 0, tzinfo=UTC), "PRIORITY": 3,
                 "RRULE": Raw("FREQ=WEEKLY;BYDAY=MO"),
                 "VALARM": {"ACTION": "DISPLAY", "TRIGGER": Raw("-PT15M"), "DESCRIPTION": "Reminder"}}
        data = ics(props)
        for line in data.split(b"\r\n"):
            self.assertLessEqual(len(line), 75)
        (todo,), events = parse(data)
        self.assertEqual(events, [])
        item = Item("a.ics", todo, data)
        self.assertEqual(item.text("SUMMARY"), props["SUMMARY"])
        self.assertEqual(item.date("X-DUEBOOK-ORIGINAL-DUE"), datetime.date(2027, 1, 8))
        self.assertEqual(item.categories(), ["Home", "Milestone"])
        self.assertEqual(item.moment("COMPLETED"), props["COMPLETED"])
        self.assertEqual(item.number("PRIORITY"), 3)
        self.assertEqual(str(todo["RRULE"].to_ical().decode()), "FREQ=WEEKLY;BYDAY=MO")
        self.assertEqual(str(todo.walk("VALARM")[0]["DESCRIPTION"]), "Reminder")
        tokyo = ics({"UID": "t@phone", "SUMMARY": "x", "DUE;TZID=Asia/Tokyo": Raw("20270110T073000")})
        (todo,), _ = parse(tokyo)
        self.assertEqual(todo.decoded("DUE").astimezone(UTC), datetime.datetime(2027, 1, 9, 22, 30, tzinfo=UTC))

    def test_a_phone_edit_rewrites_one_item_in_place(self):
        with Scene(self) as scene:
            scene.put("p.ics", {"UID": "p@phone", "SUMMARY": "Pay rent", "DUE": datetime.date(2027, 1, 20),
                                "CATEGORIES": ["Home"], "URL": "https://example.org/x"})
            scene.change("Pay rent", {"SUMMARY": "Pay the rent", "DUE": datetime.date(2027, 1, 25),
                                      "CATEGORIES": ["Work"]})
            item = scene.items()["p@phone"]
            self.assertEqual((item.name, item.text("SUMMARY"), item.due(), item.categories(), item.number("SEQUENCE")),
                             ("p.ics", "Pay the rent", datetime.date(2027, 1, 25), ["Work"], 1))
            self.assertEqual(item.text("URL"), "https://example.org/x")
            scene.change("Pay the rent", None)
            self.assertEqual(os.listdir(scene.vdir), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
