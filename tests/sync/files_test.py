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
import time
import unittest

import icalendar

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from datarecords import BLANK, task  # noqa: E402

FIXEDTIME, DUEBOOK = sys.argv[1], sys.argv[2]
FIRST = "2027-01-05 12:00:00"  # the first sync of every case
LATER = "2027-01-06 09:00:00"  # the syncs after it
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
        return task(self.text, started=self.started, ended=self.ended, curdue=self.curdue, sched=self.sched,
                    origdue=self.origdue, milestone=self.milestone, critical=self.critical, wait=self.wait)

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
        """The entries of every CATEGORIES property, in order (one property
        may hold several, and the property may be there more than once)."""
        if "CATEGORIES" not in self.todo:
            return None
        found = self.todo["CATEGORIES"]
        return [str(entry) for prop in (found if isinstance(found, list) else [found]) for entry in prop.cats]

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

    def items(self, broken=(), vdir=None):
        """Every VTODO of the vdir by UID; each .ics file but those named
        broken must parse, and no UID may be there twice."""
        found = {}
        vdir = vdir or self.vdir
        for name in sorted(os.listdir(vdir)):
            if not name.endswith(".ics") or name in broken:
                continue
            with open(os.path.join(vdir, name), "rb") as file:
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
            elif isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
                todo.add(name, icalendar.vDate(value))  # VALUE=DATE, also for the X- ones
            elif value is not None:
                todo.add(name, value)
        sequence = int(todo.pop("SEQUENCE", 0))
        todo.add("SEQUENCE", sequence + 1)
        todo.pop("LAST-MODIFIED", None)
        todo.add("LAST-MODIFIED", datetime.datetime(2027, 1, 6, 7, 0, tzinfo=UTC))
        calendar = icalendar.Calendar.from_ical(item.data)
        calendar.subcomponents = [part if part.name != "VTODO" else todo for part in calendar.subcomponents]
        self.put(item.name, calendar.to_ical())

    def start(self, *args, moment=FIRST, tz="UTC", cwd=None):
        env = dict(os.environ, ORG_DATA=self.data, TZ=tz)
        return subprocess.Popen([FIXEDTIME, moment, DUEBOOK, *args], env=env, cwd=cwd or self.root,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)

    def run(self, *args, moment=FIRST, tz="UTC", cwd=None):
        with self.start(*args, moment=moment, tz=tz, cwd=cwd) as process:
            try:
                out, err = process.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                raise
        return subprocess.CompletedProcess(process.args, process.returncode, out, err)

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
                                      "CATEGORIES": ["Work"], "X-DUEBOOK-ORIGINAL-DUE": datetime.date(2027, 1, 21)})
            item = scene.items()["p@phone"]
            self.assertEqual(item.date("X-DUEBOOK-ORIGINAL-DUE"), datetime.date(2027, 1, 21))
            self.assertEqual((item.name, item.text("SUMMARY"), item.due(), item.categories(), item.number("SEQUENCE")),
                             ("p.ics", "Pay the rent", datetime.date(2027, 1, 25), ["Work"], 1))
            self.assertEqual(item.text("URL"), "https://example.org/x")
            scene.change("Pay the rent", None)
            self.assertEqual(os.listdir(scene.vdir), [])


# ---- the cases -------------------------------------------------------------------

D = datetime.date
r = dataclasses.replace

ANN = Task("Call Ann", curdue="27/01/10", origdue="27/01/08")
RENT = Task("Pay rent", **both("27/01/20"))
REPORT = Task("Report", project="Work", sched="27/01/07", **both("27/01/12"))
BASE = [ANN, RENT, REPORT]
MILK = Task("Buy milk", **both("27/01/09"))
MILKITEM = {"UID": "milk@phone", "SUMMARY": "Buy milk", "DUE": D(2027, 1, 9),
            "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 9), "CATEGORIES": ["Home"]}
EXPORT = object()  # in an item's properties: the UID --export gives its task


def same(*summaries):
    return {summary: summary for summary in summaries}


class FirstSync(unittest.TestCase):
    def test_tasks_only_become_items_named_after_their_uids(self):
        tasks = BASE + [Task("Someday", project="Work")]
        with Scene(self, tasks) as scene:
            self.assertEqual(scene.synced(), (0, 4, 0))
            self.assertEqual(bag(scene.tasks()), bag(tasks))
            self.assertTrue(os.path.isfile(os.path.join(scene.data, "project.syn")))
            items = scene.items()
            self.assertEqual(bag(item.text("SUMMARY") for item in items.values()), bag(t.text for t in tasks))
            for uid, item in items.items():
                self.assertEqual(item.name, filename(uid))
            uids = scene.uids()
            for task in BASE:
                with self.subTest(task=task.text):
                    self.assertEqual(items[uids[task.text]].text("SUMMARY"), task.text)

    def test_items_only_become_tasks_and_keep_their_files(self):
        with Scene(self, projects=["Work"]) as scene:
            scene.put("a.ics", {"UID": "a@phone", "SUMMARY": "Buy milk", "DUE": D(2027, 1, 10),
                                "CATEGORIES": ["Work"]})
            scene.put("b.ics", {"UID": "b@phone", "SUMMARY": "Read a book"})
            taken, _, twice = scene.synced()
            self.assertEqual((taken, twice), (2, 0))
            self.assertEqual(bag(scene.tasks()), bag([Task("Buy milk", project="Work", **both("27/01/10")),
                                                      Task("Read a book", project="Inbox")]))
            self.assertEqual(scene.projects(), ["Work", "Inbox"])
            self.assertEqual({uid: item.name for uid, item in scene.items().items()},
                             {"a@phone": "a.ics", "b@phone": "b.ics"})

    def test_items_with_no_project_dat_yet_make_one(self):
        with Scene(self) as scene:
            scene.put("a.ics", {"UID": "a@phone", "SUMMARY": "Buy milk", "DUE": D(2027, 1, 10)})
            self.assertEqual(scene.synced()[0], 1)
            self.assertEqual(scene.tasks(), [Task("Buy milk", project="Inbox", **both("27/01/10"))])

    def test_both_sides_pair_and_the_rest_cross_over(self):
        ann = Task("Call Ann", **both("27/01/10"))
        rent = Task("Pay rent", curdue="27/01/20", origdue="27/01/18")
        report = Task("Report", project="Work", **both("27/01/12"))
        with Scene(self, [ann, rent, report]) as scene:
            uids = scene.uids()
            # Paired by UID, though its SUMMARY was changed on the phone.
            scene.put("phone-1.ics", {"UID": uids["Call Ann"], "SUMMARY": "Call Ann today", "DUE": D(2027, 1, 10),
                                      "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 10), "CATEGORIES": ["Home"]})
            # Paired by project, description and current date due.
            scene.put("phone-2.ics", {"UID": "rent@phone", "SUMMARY": "Pay rent", "DUE": D(2027, 1, 20),
                                      "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 18), "CATEGORIES": ["Home"],
                                      "DESCRIPTION": "landlord"})
            scene.put("phone-3.ics", MILKITEM)
            self.assertEqual(scene.synced(), (3, 1, 0))
            self.assertEqual(bag(scene.tasks()),
                             bag([r(ann, text="Call Ann today"), r(rent, wait="landlord"), report, MILK]))
            self.assertEqual({uid: item.name for uid, item in scene.items().items()},
                             {uids["Call Ann"]: "phone-1.ics", "rent@phone": "phone-2.ics",
                              "milk@phone": "phone-3.ics", uids["Report"]: filename(uids["Report"])})

    # (case, the task, the phone's item, whether the two are one)
    JOINS = [
        ("the UID --export gives, with another summary and due", ANN,
         {"UID": EXPORT, "SUMMARY": "Call Ann now", "DUE": D(2027, 1, 11), "CATEGORIES": ["Home"]}, True),
        ("project, description and current due", ANN,
         {"UID": "x@phone", "SUMMARY": "Call Ann", "DUE": D(2027, 1, 10), "CATEGORIES": ["Home"]}, True),
        ("project, description and original due when there is no current one", Task("Pay rent", origdue="27/01/20"),
         {"UID": "x@phone", "SUMMARY": "Pay rent", "DUE": D(2027, 1, 20), "CATEGORIES": ["Home"]}, True),
        ("no CATEGORIES is the project Inbox", Task("Call Ann", project="Inbox", **both("27/01/10")),
         {"UID": "x@phone", "SUMMARY": "Call Ann", "DUE": D(2027, 1, 10)}, True),
        ("the current due decides, not the original", ANN,
         {"UID": "x@phone", "SUMMARY": "Call Ann", "DUE": D(2027, 1, 8), "CATEGORIES": ["Home"]}, False),
        ("another due", ANN,
         {"UID": "x@phone", "SUMMARY": "Call Ann", "DUE": D(2027, 1, 11), "CATEGORIES": ["Home"]}, False),
        ("another project", ANN,
         {"UID": "x@phone", "SUMMARY": "Call Ann", "DUE": D(2027, 1, 10), "CATEGORIES": ["Work"]}, False),
        ("another description", ANN,
         {"UID": "x@phone", "SUMMARY": "Call Anne", "DUE": D(2027, 1, 10), "CATEGORIES": ["Home"]}, False),
    ]

    def test_a_task_and_an_item_join_by_uid_or_by_project_description_and_due(self):
        for case, task, props, joined in self.JOINS:
            with self.subTest(case), Scene(self, [task]) as scene:
                props = dict(props)
                if props["UID"] is EXPORT:
                    props["UID"] = scene.uids()[task.text]
                scene.put("phone.ics", props)
                scene.synced()
                tasks, items = scene.tasks(), scene.items()
                if joined:
                    self.assertEqual(len(tasks), 1, tasks)
                    self.assertEqual(list(items), [props["UID"]])
                    self.assertEqual(items[props["UID"]].name, "phone.ics")
                    self.assertEqual((tasks[0].text, day(tasks[0].due())), (props["SUMMARY"], props["DUE"]))
                else:
                    self.assertEqual(len(tasks), 2, tasks)
                    self.assertIn(task, tasks)
                    self.assertEqual(len(items), 2)
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))

    def test_a_pair_keeps_the_tasks_values_for_what_the_item_lacks(self):
        task = Task("Report", sched="27/01/07", critical=1, wait="data from Bob", **both("27/01/12"))
        with Scene(self, [task]) as scene:
            scene.put("phone.ics", {"UID": "r@phone", "SUMMARY": "Report", "DUE": D(2027, 1, 12),
                                    "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 12), "CATEGORIES": ["Home"],
                                    "DESCRIPTION": "data from Sue"})
            self.assertEqual(scene.synced(), (1, 1, 0))
            self.assertEqual(scene.tasks(), [r(task, wait="data from Sue")])
            item = scene.items()["r@phone"]
            self.assertEqual((item.date("DTSTART"), item.number("PRIORITY"), item.text("DESCRIPTION")),
                             (D(2027, 1, 7), 1, "data from Sue"))

    def test_a_sync_with_another_folder_deletes_nothing(self):
        with Scene(self, [ANN, RENT]) as scene:
            scene.synced()
            before = snapshot(scene.vdir)
            other = os.path.join(scene.root, "other")
            os.mkdir(other)
            with open(os.path.join(other, "milk.ics"), "wb") as out:
                out.write(ics(MILKITEM))
            self.assertEqual(scene.synced(moment=LATER, vdir=other), (1, 2, 0))
            self.assertEqual(bag(scene.tasks()), bag([ANN, RENT, MILK]))
            self.assertEqual(bag(i.text("SUMMARY") for i in scene.items(vdir=other).values()),
                             bag(["Call Ann", "Pay rent", "Buy milk"]))
            self.assertEqual(snapshot(scene.vdir), before)

    def test_a_sync_without_its_state_deletes_nothing(self):
        with Scene(self, [ANN, RENT]) as scene:
            scene.synced()
            os.remove(scene.path(scene.item("Call Ann").name))
            os.remove(os.path.join(scene.data, "project.syn"))
            self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
            self.assertEqual(bag(scene.tasks()), bag([ANN, RENT]))
            self.assertEqual(scene.item("Call Ann").date("DUE"), D(2027, 1, 10))


# (case, the phone's item beyond its UID, SUMMARY "Buy milk" and CATEGORIES
#  Home (None removes one), TZ, the task it makes, the projects after)
READS = [
    ("SUMMARY is the description", {}, "UTC", Task("Buy milk"), ["Home"]),
    ("code page 437 characters are themselves", {"SUMMARY": "Th\u00e9 \u2554\u2550\u2557 \u00bd"}, "UTC",
     Task("Th\u00e9 \u2554\u2550\u2557 \u00bd"), ["Home"]),
    ("DESCRIPTION is the waiting-for note", {"DESCRIPTION": "Reply from Bob, Inc.; soon"}, "UTC",
     Task("Buy milk", wait="Reply from Bob, Inc.; soon"), ["Home"]),
    ("DTSTART is the scheduled start", {"DTSTART": D(2027, 1, 7)}, "UTC", Task("Buy milk", sched="27/01/07"), ["Home"]),
    ("a new item's DUE sets both dates due", {"DUE": D(2027, 1, 10)}, "UTC",
     Task("Buy milk", **both("27/01/10")), ["Home"]),
    ("X-DUEBOOK-ORIGINAL-DUE is the original date due",
     {"DUE": D(2027, 1, 10), "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 8)}, "UTC",
     Task("Buy milk", curdue="27/01/10", origdue="27/01/08"), ["Home"]),
    ("X-DUEBOOK-STARTED is the date started", {"STATUS": "IN-PROCESS", "X-DUEBOOK-STARTED": D(2027, 1, 2)}, "UTC",
     Task("Buy milk", started="27/01/02"), ["Home"]),
    ("STATUS:IN-PROCESS alone starts it on the day of the sync", {"STATUS": "IN-PROCESS"}, "UTC",
     Task("Buy milk", started="27/01/05"), ["Home"]),
    ("COMPLETED is the date ended",
     {"STATUS": "COMPLETED", "COMPLETED": datetime.datetime(2027, 1, 3, 10, 0, tzinfo=UTC),
      "X-DUEBOOK-STARTED": D(2027, 1, 1)}, "UTC", Task("Buy milk", started="27/01/01", ended="27/01/03"), ["Home"]),
    ("STATUS:COMPLETED alone ends it on the day of the sync", {"STATUS": "COMPLETED"}, "UTC",
     Task("Buy milk", ended="27/01/05"), ["Home"]),
    ("CATEGORIES Milestone is the milestone flag", {"CATEGORIES": ["Home", "Milestone"], "DUE": D(2027, 1, 10)},
     "UTC", Task("Buy milk", milestone=1, **both("27/01/10")), ["Home"]),
    ("the first entry but Milestone is the project", {"CATEGORIES": ["Milestone", "Work", "Home"]}, "UTC",
     Task("Buy milk", project="Work", milestone=1), ["Home", "Work"]),
    ("a missing project is added after the last", {"CATEGORIES": ["Garden"]}, "UTC",
     Task("Buy milk", project="Garden"), ["Home", "Garden"]),
    ("no CATEGORIES is the project Inbox", {"CATEGORIES": None}, "UTC",
     Task("Buy milk", project="Inbox"), ["Home", "Inbox"]),
    *[("PRIORITY %d" % n, {"PRIORITY": n}, "UTC", Task("Buy milk", critical=int(1 <= n <= 4)), ["Home"])
      for n in range(10)],
    ("a DUE in UTC is its local date", {"DUE": datetime.datetime(2027, 1, 10, 23, 0, tzinfo=UTC)}, "JST-9",
     Task("Buy milk", **both("27/01/11")), ["Home"]),
    ("a DUE with a TZID is its local date", {"DUE;TZID=Asia/Tokyo": Raw("20270110T073000")}, "EST5",
     Task("Buy milk", **both("27/01/09")), ["Home"]),
    ("a DUE of floating time is its own date", {"DUE": Raw("20270110T233000")}, "JST-9",
     Task("Buy milk", **both("27/01/10")), ["Home"]),
    ("a DTSTART in UTC is its local date", {"DTSTART": datetime.datetime(2027, 1, 7, 20, 0, tzinfo=UTC)}, "JST-9",
     Task("Buy milk", sched="27/01/08"), ["Home"]),
    ("COMPLETED is its local date",
     {"STATUS": "COMPLETED", "COMPLETED": datetime.datetime(2027, 1, 3, 20, 0, tzinfo=UTC)}, "JST-9",
     Task("Buy milk", ended="27/01/04"), ["Home"]),
]


def written(props):
    """The phone's item of a READS row."""
    item = {"UID": "m@phone", "SUMMARY": "Buy milk", "CATEGORIES": ["Home"]}
    for name, value in props.items():
        item.pop(name, None)
        if value is not None:
            item[name] = value
    return item


# The mapped properties of an item as a task's fields give them; None is
# absent (PRIORITY 0, undefined, and STATUS:NEEDS-ACTION, an open task not
# started, count as absent).
MAPPED = {
    "SUMMARY": lambda item: item.text("SUMMARY"),
    "DESCRIPTION": lambda item: item.text("DESCRIPTION"),
    "DTSTART": lambda item: item.date("DTSTART"),
    "DUE": lambda item: item.date("DUE"),
    "X-DUEBOOK-ORIGINAL-DUE": lambda item: item.date("X-DUEBOOK-ORIGINAL-DUE"),
    "X-DUEBOOK-STARTED": lambda item: item.date("X-DUEBOOK-STARTED"),
    "STATUS": lambda item: item.text("STATUS") if item.text("STATUS") != "NEEDS-ACTION" else None,
    "COMPLETED": lambda item: item.moment("COMPLETED") and item.moment("COMPLETED").date(),
    "CATEGORIES": lambda item: item.categories(),
    "PRIORITY": lambda item: item.number("PRIORITY") or None,
}

# (case, the task, the mapped properties of its item other than SUMMARY (the
#  task's text), CATEGORIES ["Home"] and those absent)
WRITES = [
    ("the description is SUMMARY", Task("Call Ann", curdue="27/01/10"), {"DUE": D(2027, 1, 10)}),
    ("code page 437 characters are their UTF-8 forms", Task("Caf\u00e9 \u2554\u2550\u2557 \u00bd"), {}),
    ("the waiting-for note is DESCRIPTION", Task("Call Ann", wait="Bob, Inc.; soon \\ or later"),
     {"DESCRIPTION": "Bob, Inc.; soon \\ or later"}),
    ("the scheduled start is DTSTART", Task("Call Ann", sched="27/01/07", curdue="27/01/10"),
     {"DTSTART": D(2027, 1, 7), "DUE": D(2027, 1, 10)}),
    ("the current date due is DUE", Task("Call Ann", curdue="27/01/25", origdue="27/01/20"),
     {"DUE": D(2027, 1, 25), "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 20)}),
    ("an original date due alone is DUE too", Task("Call Ann", origdue="27/01/20"),
     {"DUE": D(2027, 1, 20), "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 20)}),
    ("a started open task is IN-PROCESS", Task("Call Ann", started="27/01/02"),
     {"X-DUEBOOK-STARTED": D(2027, 1, 2), "STATUS": "IN-PROCESS"}),
    ("an ended task is COMPLETED", Task("Call Ann", started="27/01/01", ended="27/01/03"),
     {"X-DUEBOOK-STARTED": D(2027, 1, 1), "STATUS": "COMPLETED", "COMPLETED": D(2027, 1, 3)}),
    ("an ended task never started", Task("Call Ann", ended="27/01/03"),
     {"STATUS": "COMPLETED", "COMPLETED": D(2027, 1, 3)}),
    ("a milestone is CATEGORIES Milestone", Task("Call Ann", milestone=1, origdue="27/01/20"),
     {"CATEGORIES": ["Home", "Milestone"], "DUE": D(2027, 1, 20), "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 20)}),
    ("a critical task writes PRIORITY 1", Task("Call Ann", critical=1), {"PRIORITY": 1}),
    ("the project is CATEGORIES", Task("Call Ann", project="Work"), {"CATEGORIES": ["Work"]}),
    ("a task without dates is an item too", Task("Someday"), {}),
    ("a year of the last century", Task("Call Ann", curdue="99/12/31"), {"DUE": D(1999, 12, 31)}),
    # RFC 5545: DUE is later than DTSTART; the start stays on the task.
    ("a start after the date due is no DTSTART", Task("Call Ann", sched="27/03/01", curdue="27/02/01"),
     {"DUE": D(2027, 2, 1)}),
]


class Mapping(unittest.TestCase):
    def test_each_mapped_property_of_a_new_item_makes_the_task(self):
        for case, props, tz, task, projects in READS:
            with self.subTest(case), Scene(self, projects=["Home"]) as scene:
                scene.put("m.ics", written(props))
                taken, _, twice = scene.synced(tz=tz)
                self.assertEqual((taken, twice), (1, 0))
                self.assertEqual(scene.tasks(), [task])
                self.assertEqual(scene.projects(), projects)
                self.assertEqual(list(scene.items()), ["m@phone"])
                self.assertEqual(scene.synced(moment=LATER, tz=tz), (0, 0, 0))
                self.assertEqual(scene.tasks(), [task])

    def test_each_field_of_a_new_task_makes_the_item(self):
        for case, task, props in WRITES:
            with self.subTest(case), Scene(self, [task]) as scene:
                self.assertEqual(scene.synced(), (0, 1, 0))
                (uid, item), = scene.items().items()
                expected = {**{name: None for name in MAPPED}, "SUMMARY": task.text, "CATEGORIES": [task.project],
                            **props}
                self.assertEqual({name: get(item) for name, get in MAPPED.items()}, expected)
                self.assertEqual(item.name, filename(uid))
                if task.due() != BLANK:
                    self.assertEqual(uid, scene.uids()[task.text])
                for name in ("DTSTAMP", "LAST-MODIFIED"):
                    self.assertGreaterEqual(item.moment(name), datetime.datetime(2027, 1, 5, 12, 0, tzinfo=UTC))
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))
                self.assertEqual(scene.tasks(), [task])

    def test_a_comma_in_a_projects_name_keeps_its_task_in_its_project(self):
        # libical writes a comma in a CATEGORIES entry as it stands, so other
        # programs read "Work" and " office"; the planner reads its own item
        # the same way and keeps the task where it is.
        task = Task("Plan", project="Work, office", curdue="27/01/10")
        with Scene(self, [task]) as scene:
            scene.synced()
            (item,) = scene.items().values()
            self.assertEqual([entry.strip() for entry in item.categories()], ["Work", "office"])
            scene.change("Plan", {"SUMMARY": "Plan the week"})
            scene.synced(moment=LATER)
            self.assertEqual(scene.projects(), ["Work, office"])
            # A sync that lost its state pairs the item by its UID again.
            os.remove(os.path.join(scene.data, "project.syn"))
            scene.synced(moment=LATER)
            self.assertEqual(scene.projects(), ["Work, office"])


# (case, planner edits, phone edits (SUMMARY, properties set; None for a new
#  item or a deletion), counts, tasks after, items after as (SUMMARY, DUE),
#  which item has the UID of which item of the first sync (the others have
#  new ones), projects after)
LATER_SYNCS = [
    ("changed in the planner only", [(ANN, r(ANN, curdue="27/01/15"))], [], (0, 1, 0),
     [r(ANN, curdue="27/01/15"), RENT, REPORT], [("Call Ann", D(2027, 1, 15)), ("Pay rent", D(2027, 1, 20)),
                                                 ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("ended in the planner", [(ANN, r(ANN, ended="27/01/06"))], [], (0, 1, 0),
     [r(ANN, ended="27/01/06"), RENT, REPORT], [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)),
                                                ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("changed in the folder only", [], [("Pay rent", {"SUMMARY": "Pay the rent"})], (1, 0, 0),
     [ANN, r(RENT, text="Pay the rent"), REPORT], [("Call Ann", D(2027, 1, 10)), ("Pay the rent", D(2027, 1, 20)),
                                                   ("Report", D(2027, 1, 12))],
     {**same("Call Ann", "Report"), "Pay the rent": "Pay rent"}, ["Home", "Work"]),
    ("a DUE changed in the folder sets the current date due only", [], [("Pay rent", {"DUE": D(2027, 1, 25)})],
     (1, 0, 0), [ANN, r(RENT, curdue="27/01/25"), REPORT],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 25)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("flags changed in the folder", [], [("Report", {"CATEGORIES": ["Work", "Milestone"], "PRIORITY": 2})],
     (1, 0, 0), [ANN, RENT, r(REPORT, milestone=1, critical=1)],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("completed in the folder",
     [], [("Call Ann", {"STATUS": "COMPLETED", "COMPLETED": datetime.datetime(2027, 1, 6, 7, 0, tzinfo=UTC)})],
     (1, 0, 0), [r(ANN, ended="27/01/06"), RENT, REPORT],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("the same change on both sides is one", [(ANN, r(ANN, curdue="27/01/15"))],
     [("Call Ann", {"DUE": D(2027, 1, 15)})], None, [r(ANN, curdue="27/01/15"), RENT, REPORT],
     [("Call Ann", D(2027, 1, 15)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("a change of unmapped properties only in the folder is no conflict", [(ANN, r(ANN, curdue="27/01/15"))],
     [("Call Ann", {"X-PHONE-SEEN": "1"})], (0, 1, 0), [r(ANN, curdue="27/01/15"), RENT, REPORT],
     [("Call Ann", D(2027, 1, 15)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("changed on both sides: both stay, the folder's with its UID",
     [(ANN, r(ANN, curdue="27/01/15"))], [("Call Ann", {"SUMMARY": "Call Ann back"})], (1, 1, 1),
     [r(ANN, curdue="27/01/15"), r(ANN, text="Call Ann back"), RENT, REPORT],
     [("Call Ann back", D(2027, 1, 10)), ("Call Ann", D(2027, 1, 15)), ("Pay rent", D(2027, 1, 20)),
      ("Report", D(2027, 1, 12))],
     {**same("Pay rent", "Report"), "Call Ann back": "Call Ann"}, ["Home", "Work"]),
    ("deleted in the folder, unchanged in the planner", [], [("Pay rent", None)], (1, 0, 0),
     [ANN, REPORT], [("Call Ann", D(2027, 1, 10)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Report"), ["Home", "Work"]),
    ("deleted in the planner, unchanged in the folder", [(RENT, None)], [], (0, 1, 0),
     [ANN, REPORT], [("Call Ann", D(2027, 1, 10)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Report"), ["Home", "Work"]),
    ("deleted in the folder, changed in the planner: it stays", [(RENT, r(RENT, curdue="27/01/25"))],
     [("Pay rent", None)], (0, 1, 0), [ANN, r(RENT, curdue="27/01/25"), REPORT],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 25)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Report"), ["Home", "Work"]),
    ("deleted in the planner, changed in the folder: it stays", [(RENT, None)],
     [("Pay rent", {"DUE": D(2027, 1, 25)})], (1, 0, 0), [ANN, r(RENT, curdue="27/01/25"), REPORT],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 25)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("moved to another category: the task moves", [], [("Report", {"CATEGORIES": ["Home"]})], (1, 0, 0),
     [ANN, RENT, r(REPORT, project="Home")],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("moved to a category that is no project yet", [], [("Report", {"CATEGORIES": ["Garden"]})], (1, 0, 0),
     [ANN, RENT, r(REPORT, project="Garden")],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work", "Garden"]),
    ("added on both sides alike: one pair", [(None, MILK)], [(None, MILKITEM)], None,
     BASE + [MILK], [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12)),
                     ("Buy milk", D(2027, 1, 9))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
    ("added a task in the planner and an item in the folder",
     [(None, Task("Water plants", **both("27/01/11")))], [(None, MILKITEM)], (1, 1, 0),
     BASE + [MILK, Task("Water plants", **both("27/01/11"))],
     [("Call Ann", D(2027, 1, 10)), ("Pay rent", D(2027, 1, 20)), ("Report", D(2027, 1, 12)),
      ("Buy milk", D(2027, 1, 9)), ("Water plants", D(2027, 1, 11))],
     same("Call Ann", "Pay rent", "Report"), ["Home", "Work"]),
]


class LaterSyncs(unittest.TestCase):
    def test_three_ways_against_the_last_sync(self):
        for case, planner, phone, expected, tasks, items, kept, projects in LATER_SYNCS:
            with self.subTest(case), Scene(self, BASE) as scene:
                scene.synced()
                first = {item.text("SUMMARY"): uid for uid, item in scene.items().items()}
                scene.edit(planner)
                for summary, props in phone:
                    if summary is None:
                        scene.put("phone-new.ics", props)
                    else:
                        scene.change(summary, props)
                got = scene.synced(moment=LATER)
                if expected is not None:
                    self.assertEqual(got, expected)
                self.assertEqual(bag(scene.tasks()), bag(tasks))
                self.assertEqual(scene.projects(), projects)
                now = scene.items()
                self.assertEqual(bag((item.text("SUMMARY"), item.due()) for item in now.values()), bag(items))
                for uid, item in now.items():
                    summary = item.text("SUMMARY")
                    if summary in kept:
                        self.assertEqual(uid, first[kept[summary]], summary)
                        self.assertEqual(item.name, filename(uid), summary)
                    else:
                        self.assertNotIn(uid, first.values(), summary)
                        if item.name != "phone-new.ics":
                            self.assertEqual(item.name, filename(uid), summary)
                    self.assertEqual(item.text("STATUS") == "COMPLETED",
                                     any(t.text == summary and t.ended != BLANK for t in tasks), summary)
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))

    FULL = Task("Full", started="27/01/02", curdue="27/01/10", sched="27/01/04", origdue="27/01/08", milestone=1,
                critical=1, wait="note")
    DONE = Task("Done", started="27/01/01", ended="27/01/03", **both("27/01/04"))
    FULLITEM = {"SUMMARY": "Full", "DESCRIPTION": "note", "DTSTART": D(2027, 1, 4), "DUE": D(2027, 1, 10),
                "X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 8), "X-DUEBOOK-STARTED": D(2027, 1, 2), "STATUS": "IN-PROCESS",
                "COMPLETED": None, "CATEGORIES": ["Home", "Milestone"], "PRIORITY": 1}

    # (the task's fields changed in the planner, the item's mapped properties
    #  that change with them)
    PLANNER_CHANGES = [
        ({"text": "Full again"}, {"SUMMARY": "Full again"}),
        ({"wait": ""}, {"DESCRIPTION": None}),
        ({"sched": BLANK}, {"DTSTART": None}),
        ({"curdue": "27/01/12"}, {"DUE": D(2027, 1, 12)}),
        ({"curdue": BLANK}, {"DUE": D(2027, 1, 8)}),
        ({"curdue": BLANK, "origdue": BLANK}, {"DUE": None, "X-DUEBOOK-ORIGINAL-DUE": None}),
        ({"started": BLANK}, {"X-DUEBOOK-STARTED": None, "STATUS": None}),
        ({"ended": "27/01/06"}, {"STATUS": "COMPLETED", "COMPLETED": D(2027, 1, 6)}),
        ({"milestone": 0}, {"CATEGORIES": ["Home"]}),
        ({"critical": 0}, {"PRIORITY": None}),
    ]

    def test_each_field_changed_in_the_planner_changes_its_item(self):
        for edit, props in self.PLANNER_CHANGES:
            with self.subTest(edit=edit), Scene(self, [self.FULL]) as scene:
                scene.synced()
                (uid, item), = scene.items().items()
                self.assertEqual({name: get(item) for name, get in MAPPED.items()}, self.FULLITEM)
                scene.edit([(self.FULL, r(self.FULL, **edit))])
                self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
                self.assertEqual(list(scene.items()), [uid])
                self.assertEqual({name: get(scene.items()[uid]) for name, get in MAPPED.items()},
                                 {**self.FULLITEM, **props})
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))

    # (the SUMMARY of the item, the properties the phone sets (None removes
    #  one), the task's fields that change with them)
    PHONE_CHANGES = [
        ("Full", {"SUMMARY": "Full again"}, {"text": "Full again"}),
        ("Full", {"DESCRIPTION": "other"}, {"wait": "other"}),
        ("Full", {"DESCRIPTION": None}, {"wait": ""}),
        ("Full", {"DTSTART": None}, {"sched": BLANK}),
        ("Full", {"DTSTART": D(2027, 1, 5)}, {"sched": "27/01/05"}),
        ("Full", {"DUE": D(2027, 1, 12)}, {"curdue": "27/01/12"}),
        ("Full", {"DUE": None}, {"curdue": BLANK}),
        ("Full", {"X-DUEBOOK-ORIGINAL-DUE": D(2027, 1, 9)}, {"origdue": "27/01/09"}),
        ("Full", {"STATUS": "COMPLETED"}, {"ended": "27/01/06"}),
        ("Full", {"STATUS": "COMPLETED", "COMPLETED": datetime.datetime(2027, 1, 5, 18, 0, tzinfo=UTC)},
         {"ended": "27/01/05"}),
        ("Full", {"STATUS": "NEEDS-ACTION", "X-DUEBOOK-STARTED": None}, {"started": BLANK}),
        ("Full", {"CATEGORIES": ["Home"]}, {"milestone": 0}),
        ("Full", {"PRIORITY": 5}, {"critical": 0}),
        ("Full", {"PRIORITY": None}, {"critical": 0}),
        ("Done", {"STATUS": "NEEDS-ACTION", "COMPLETED": None}, {"ended": BLANK}),
        ("Done", {"STATUS": "IN-PROCESS", "COMPLETED": None}, {"ended": BLANK}),
    ]

    def test_each_property_changed_on_the_phone_changes_its_task(self):
        for summary, props, edit in self.PHONE_CHANGES:
            with self.subTest(summary=summary, props=props), Scene(self, [self.FULL, self.DONE]) as scene:
                scene.synced()
                scene.change(summary, props)
                self.assertEqual(scene.synced(moment=LATER), (1, 0, 0))
                changed = self.FULL if summary == "Full" else self.DONE
                self.assertEqual(bag(scene.tasks()),
                                 bag([r(changed, **edit), self.DONE if changed is self.FULL else self.FULL]))
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))

    # (case, tasks at the first sync, planner edits, whether the items keep
    #  their UIDs; else each edit is an item deleted and a new one)
    PAIRBACK = [
        ("the current date due changed", [ANN], [(ANN, r(ANN, curdue="27/01/15"))], True),
        ("the description changed", [ANN], [(ANN, r(ANN, text="Call Anna"))], True),
        ("the original date due changed", [ANN], [(ANN, r(ANN, origdue="27/01/09"))], True),
        ("a description changed without an original date due", [Task("Someday")],
         [(Task("Someday"), Task("Some day"))], False),
        ("the description and the original date due changed", [ANN],
         [(ANN, r(ANN, text="Call Anna", origdue="27/01/09"))], False),
        ("moved to another project in the planner", [ANN, REPORT], [(ANN, r(ANN, project="Work"))], False),
        ("two of one description pair by their original dates due",
         [Task("Twin", **both("27/01/10")), Task("Twin", **both("27/01/11"))],
         [(Task("Twin", **both("27/01/10")), Task("Twin", curdue="27/01/20", origdue="27/01/10")),
          (Task("Twin", **both("27/01/11")), Task("Twin", curdue="27/01/21", origdue="27/01/11"))], True),
        ("two of one description without original dates due pair with neither",
         [Task("Twin", curdue="27/01/10"), Task("Twin", curdue="27/01/11")],
         [(Task("Twin", curdue="27/01/10"), Task("Twin", curdue="27/01/20")),
          (Task("Twin", curdue="27/01/11"), Task("Twin", curdue="27/01/21"))], False),
    ]

    def test_an_edit_in_the_planner_pairs_back_to_its_item(self):
        for case, tasks, edits, paired in self.PAIRBACK:
            with self.subTest(case), Scene(self, tasks) as scene:
                scene.synced()
                before = scene.items()
                scene.edit(edits)
                self.assertEqual(scene.synced(moment=LATER), (0, len(edits) * (1 if paired else 2), 0))
                after = scene.items()
                self.assertEqual(len(after), len(tasks))
                olduid = {(item.text("SUMMARY"), item.due()): uid for uid, item in before.items()}
                for old, new in edits:
                    (uid, item), = [(uid, item) for uid, item in after.items()
                                    if (item.text("SUMMARY"), item.due(), item.categories()[0])
                                    == (new.text, day(new.due()) if new.due() != BLANK else None, new.project)]
                    was = olduid[(old.text, day(old.due()) if old.due() != BLANK else None)]
                    if paired:
                        self.assertEqual((uid, item.name), (was, before[was].name))
                        self.assertGreater(item.number("SEQUENCE"), before[was].number("SEQUENCE") or 0)
                        for name in ("LAST-MODIFIED", "DTSTAMP"):
                            self.assertGreaterEqual(item.moment(name),
                                                    datetime.datetime(2027, 1, 6, 9, 0, tzinfo=UTC))
                    else:
                        self.assertNotIn(uid, before)
                        self.assertFalse(os.path.exists(scene.path(before[was].name)))


LONGTEXT = "Ask the bank about the loan for the new roof before the end of the month"
LONGPROJECT = "Renovation of the house at the lake shore, phase 2"
CJK = "\u8cb7\u3044\u7269 milk"
LIMITS = [
    # (case, the phone's item beyond its UID and CATEGORIES Home, the task it
    #  makes, the properties the item keeps, a planner edit of another field
    #  and the property it shows, an edit of the limited field and what it
    #  shows)
    ("a SUMMARY over 59 characters", {"SUMMARY": LONGTEXT, "DUE": D(2027, 1, 10)},
     Task(LONGTEXT[:59], **both("27/01/10")), ["SUMMARY"],
     ({"curdue": "27/01/15"}, "DUE", D(2027, 1, 15)), ({"text": "Ask the bank"}, "SUMMARY", "Ask the bank")),
    ("a SUMMARY of characters code page 437 lacks", {"SUMMARY": CJK, "DUE": D(2027, 1, 10)},
     Task("??? milk", **both("27/01/10")), ["SUMMARY"],
     ({"curdue": "27/01/15"}, "DUE", D(2027, 1, 15)), ({"text": "Buy milk"}, "SUMMARY", "Buy milk")),
    ("an emoji in a SUMMARY", {"SUMMARY": "Milk \U0001F95B", "DUE": D(2027, 1, 10)},
     Task("Milk ?", **both("27/01/10")), ["SUMMARY"],
     ({"wait": "the shop"}, "DESCRIPTION", "the shop"), ({"text": "Milk"}, "SUMMARY", "Milk")),
    # A new description pairs back by the original date due.
    ("an emoji in a DESCRIPTION", {"SUMMARY": "Ask Bob", "DESCRIPTION": "Reply \U0001F642 soon", "DUE": D(2027, 1, 10)},
     Task("Ask Bob", wait="Reply ? soon", **both("27/01/10")), ["DESCRIPTION"],
     ({"text": "Ask Bob again"}, "SUMMARY", "Ask Bob again"), ({"wait": "Reply"}, "DESCRIPTION", "Reply")),
    ("a project name over 39 characters", {"SUMMARY": "Plan", "CATEGORIES": [LONGPROJECT]},
     Task("Plan", project=LONGPROJECT[:39]), ["CATEGORIES"],
     ({"wait": "architect"}, "DESCRIPTION", "architect"), None),
    ("a DUE after 2079", {"SUMMARY": "Far off", "DUE": D(2090, 1, 10)}, Task("Far off"), ["DUE"],
     ({"wait": "someday"}, "DESCRIPTION", "someday"), ({"curdue": "27/02/01"}, "DUE", D(2027, 2, 1))),
    ("a DUE with a time of day", {"SUMMARY": "Timed", "DUE": datetime.datetime(2027, 1, 10, 15, 0, tzinfo=UTC)},
     Task("Timed", **both("27/01/10")), ["DUE"],
     ({"wait": "note"}, "DESCRIPTION", "note"), ({"curdue": "27/01/15"}, "DUE", D(2027, 1, 15))),
    ("a DTSTART before 1980", {"SUMMARY": "Long ago", "DTSTART": D(1975, 6, 1), "DUE": D(2027, 1, 10)},
     Task("Long ago", **both("27/01/10")), ["DTSTART"],
     ({"curdue": "27/01/15"}, "DUE", D(2027, 1, 15)), ({"sched": "27/01/07"}, "DTSTART", D(2027, 1, 7))),
]


def shows(test, item, prop, value):
    test.assertEqual(MAPPED[prop](item) if prop in MAPPED else item.text(prop), value, prop)


class Limits(unittest.TestCase):
    def test_what_the_record_cannot_hold_stays_on_the_item(self):
        for case, props, task, keeps, other, own in LIMITS:
            with self.subTest(case), Scene(self, projects=["Home"]) as scene:
                props = dict({"UID": "l@phone", "CATEGORIES": ["Home"]}, **props)
                scene.put("l.ics", props)
                (original,), _ = parse(ics(props))

                def kept():
                    item = scene.items()["l@phone"]
                    for name in keeps:
                        self.assertEqual(item.todo[name].to_ical(), original[name].to_ical(), name)
                    return item

                scene.synced()
                self.assertEqual(scene.tasks(), [task])
                kept()
                self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))
                kept()
                for edit, prop, value in [other] + ([own] if own else []):
                    (now,) = scene.tasks()
                    scene.edit([(now, r(now, **edit))])
                    self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
                    if edit is other[0]:
                        shows(self, kept(), prop, value)
                    else:
                        shows(self, scene.items()["l@phone"], prop, value)
                    self.assertEqual(scene.synced(moment=LATER), (0, 0, 0))

    def test_a_line_break_in_a_text_never_breaks_a_record(self):
        props = {"UID": "n@phone", "SUMMARY": "Ask\nBob", "DESCRIPTION": "first line\nsecond line",
                 "DUE": D(2027, 1, 10), "CATEGORIES": ["Home"]}
        with Scene(self, projects=["Home"]) as scene:
            scene.put("n.ics", props)
            scene.synced()
            (task,) = scene.tasks()  # every line of project.dat a record
            for text, start, end in [(task.text, "Ask", "Bob"), (task.wait, "first line", "second line")]:
                self.assertFalse(set(text) & {"\r", "\n"}, text)
                self.assertTrue(text.startswith(start) and text.endswith(end), text)
            scene.edit([(task, r(task, curdue="27/01/15"))])
            self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
            item = scene.items()["n@phone"]
            self.assertEqual((item.text("SUMMARY"), item.text("DESCRIPTION"), item.due()),
                             ("Ask\nBob", "first line\nsecond line", D(2027, 1, 15)))

    def test_a_lost_state_pairs_an_item_with_the_limited_task_again(self):
        # A sync cut short before project.syn was written: the next one pairs
        # the task with the item it came from, by the limited forms.
        for case, props, task, keeps, _, _ in LIMITS:
            with self.subTest(case), Scene(self, projects=["Home"]) as scene:
                props = dict({"UID": "l@phone", "CATEGORIES": ["Home"]}, **props)
                scene.put("l.ics", props)
                (original,), _ = parse(ics(props))
                scene.synced()
                os.remove(os.path.join(scene.data, "project.syn"))
                scene.synced(moment=LATER)
                self.assertEqual(scene.tasks(), [task])
                self.assertEqual(os.listdir(scene.vdir), ["l.ics"])
                item = scene.items()["l@phone"]
                for name in keeps:
                    self.assertEqual(item.todo[name].to_ical(), original[name].to_ical(), name)

    def test_properties_the_planner_does_not_map_stay_through_its_edits(self):
        props = {"UID": "u@phone", "SUMMARY": "Water plants", "DUE": D(2027, 1, 10), "CATEGORIES": ["Home"],
                 "RRULE": Raw("FREQ=WEEKLY;BYDAY=MO"), "URL": Raw("https://example.org/plants"),
                 "X-OTHER-COLOR;X-SHADE=dark": "teal", "X-OTHER-NOTE": "from the phone, with care",
                 "VALARM": {"ACTION": "DISPLAY", "TRIGGER": Raw("-PT15M"), "DESCRIPTION": "Reminder"}}
        (original,), _ = parse(ics(props))
        with Scene(self, projects=["Home"]) as scene:
            scene.put("u.ics", props)
            scene.synced()
            (task,) = scene.tasks()
            scene.edit([(task, r(task, curdue="27/01/15"))])
            self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
            item = scene.items()["u@phone"]
            self.assertEqual(item.due(), D(2027, 1, 15))
            for name in ("RRULE", "URL", "X-OTHER-COLOR", "X-OTHER-NOTE"):
                self.assertEqual(item.todo[name].to_ical(), original[name].to_ical(), name)
            self.assertEqual(item.todo["X-OTHER-COLOR"].params.get("X-SHADE"), "dark")
            (alarm,) = item.todo.walk("VALARM")
            self.assertEqual({name: alarm[name].to_ical() for name in alarm},
                             {name: original.walk("VALARM")[0][name].to_ical() for name in original.walk("VALARM")[0]})


class Files(unittest.TestCase):
    def test_a_file_named_by_another_program_is_updated_in_place(self):
        # (case, the tasks at the first sync)
        for case, tasks in [("an item new from the phone", []), ("an item paired at the first sync", [MILK])]:
            with self.subTest(case), Scene(self, tasks, projects=["Home"]) as scene:
                scene.put("3f2a-17b0.ics", dict(MILKITEM, UID="phone-17@example.org"))
                scene.synced()
                (task,) = scene.tasks()
                scene.edit([(task, r(task, curdue="27/01/12"))])
                inode = os.stat(scene.path("3f2a-17b0.ics")).st_ino
                self.assertEqual(scene.synced(moment=LATER), (0, 1, 0))
                # Written as vdir asks: a new file renamed over the old one,
                # so a reader never sees half an item.
                self.assertEqual(os.listdir(scene.vdir), ["3f2a-17b0.ics"])
                self.assertNotEqual(os.stat(scene.path("3f2a-17b0.ics")).st_ino, inode)
                item = scene.items()["phone-17@example.org"]
                self.assertEqual((item.due(), item.number("SEQUENCE")), (D(2027, 1, 12), 1))

    def test_a_new_items_file_takes_the_next_free_name(self):
        for taken in (1, 2):
            with self.subTest(taken=taken), Scene(self, [ANN]) as scene:
                uid = scene.uids()["Call Ann"]
                names = [uid + ".ics"] + ["%s-%d.ics" % (uid, n) for n in range(2, taken + 1)]
                for n, name in enumerate(names):
                    scene.put(name, {"UID": "other-%d@phone" % n, "SUMMARY": "Other %d" % n})
                scene.synced()
                self.assertEqual(scene.items()[uid].name, "%s-%d.ics" % (uid, taken + 1))

    def test_a_copy_of_a_synced_item_is_named_and_its_task_kept_once(self):
        # The copy sorts before the file it copies: the first file read of
        # a UID is the item, the other one is said and left alone, also when
        # the state knows it as unchanged (settled, older than the clock's
        # tick, so that it is not read again).
        with Scene(self, [ANN]) as scene:
            scene.synced()
            name = scene.uids()["Call Ann"] + ".ics"
            past = time.time() - 60
            os.utime(scene.path(name), (past, past))
            scene.put("milk.ics", MILKITEM)  # a sync that writes the state again
            scene.synced()
            with open(scene.path(name), "rb") as file:
                data = file.read()
            scene.put("0-copy.ics", data)
            for moment in (FIRST, LATER):
                run = scene.sync(moment=moment)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr.decode(), "duebook: %s: holds the UID of another file; left alone\n"
                                 % scene.path(name))
                self.assertEqual(sorted(task.text for task in scene.tasks()), ["Buy milk", "Call Ann"])

    # (case, the bytes of a file that is no item)
    BAD = [
        ("text that is no iCalendar", b"hello\n"),
        ("an empty file", b""),
        ("a VCALENDAR cut short", ics({"UID": "cut@phone", "SUMMARY": "Cut"})[:-30]),
        ("two VTODOs in one file", ics({"UID": "one@phone", "SUMMARY": "One"}).replace(
            b"END:VCALENDAR\r\n", b"".join(line.encode() + b"\r\n" for line in component(
                "VTODO", {"UID": "two@phone", "DTSTAMP": STAMP, "SUMMARY": "Two"})) + b"END:VCALENDAR\r\n")),
        ("bytes of every value", bytes(range(256))),
        # libical's parser says so on standard error itself; only the
        # planner's own line may be there.
        ("an END before any BEGIN", b"END:VCALENDAR\r\n"),
    ]

    def test_a_bad_file_is_named_and_left_alone_and_the_rest_syncs(self):
        for case, data in self.BAD:
            with self.subTest(case), Scene(self, [ANN]) as scene:
                scene.put("bad.ics", data)
                scene.put("milk.ics", MILKITEM)
                for moment in (FIRST, LATER):
                    run = scene.sync(moment=moment)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertEqual(run.stderr.decode(), "duebook: %s: not an iCalendar file with one VTODO; left alone\n"
                                     % scene.path("bad.ics"))
                    with open(scene.path("bad.ics"), "rb") as file:
                        self.assertEqual(file.read(), data)
                    self.assertEqual(bag(scene.tasks()), bag([ANN, MILK]))
                    self.assertEqual(bag(item.text("SUMMARY") for item in scene.items(broken={"bad.ics"}).values()),
                                     bag(["Call Ann", "Buy milk"]))
                self.assertEqual(run.stdout, b"")

    def test_a_synced_item_whose_file_stops_parsing_is_not_deleted(self):
        # (case, the task as the planner has it meanwhile, counts once the
        #  file is mended)
        for case, task, mended in [("unchanged", ANN, (0, 0, 0)),
                                   ("changed in the planner meanwhile", r(ANN, curdue="27/01/15"), (0, 1, 0))]:
            with self.subTest(case), Scene(self, [ANN, RENT]) as scene:
                scene.synced()
                name = scene.item("Call Ann").name
                with open(scene.path(name), "rb") as file:
                    good = file.read()
                scene.put(name, b"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Call A")
                scene.edit([(ANN, task)])
                run = scene.sync(moment=LATER)
                self.assertEqual((run.returncode, run.stdout), (1, b""), run.stderr)
                self.assertIn(scene.path(name), run.stderr.decode())
                self.assertEqual(bag(scene.tasks()), bag([task, RENT]))
                self.assertEqual(sorted(os.listdir(scene.vdir)), sorted([name, scene.item("Pay rent", {name}).name]))
                scene.put(name, good)
                self.assertEqual(scene.synced(moment=LATER), mended)
                self.assertEqual(bag(scene.tasks()), bag([task, RENT]))
                self.assertEqual(scene.item("Call Ann").due(), day(task.curdue))

    def test_events_and_files_that_are_no_ics_are_left_alone(self):
        with Scene(self, [ANN]) as scene:
            scene.put("meeting.ics", ics({"UID": "ev@phone", "SUMMARY": "Meeting",
                                          "DTSTART": datetime.datetime(2027, 1, 7, 9, 0, tzinfo=UTC)}, "VEVENT"))
            scene.put("displayname", b"Tasks\n")
            scene.put("color", b"#ff8800\n")
            before = snapshot(scene.vdir)
            self.assertEqual(scene.synced(), (0, 1, 0))
            self.assertEqual(scene.tasks(), [ANN])
            for path, state in before.items():
                self.assertEqual(snapshot(scene.vdir)[path], state, path)
            self.assertEqual([item.text("SUMMARY") for item in scene.items().values()], ["Call Ann"])


class Runs(unittest.TestCase):
    def test_a_sync_right_after_a_sync_changes_nothing(self):
        with Scene(self, BASE + [Task("Someday", project="Work")]) as scene:
            scene.put("milk.ics", MILKITEM)
            scene.put("rent.ics", {"UID": "rent@phone", "SUMMARY": "Pay rent", "DUE": D(2027, 1, 20),
                                   "CATEGORIES": ["Home"], "URL": Raw("https://example.org/rent")})
            scene.synced()
            before = snapshot(scene.data, scene.vdir)
            for tz in ("UTC", "JST-9"):
                run = scene.sync(moment=LATER, tz=tz)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""), tz)
                self.assertEqual(snapshot(scene.data, scene.vdir), before, tz)

    def test_a_folder_a_planner_holds_is_refused(self):
        with Scene(self, [ANN]) as scene:
            scene.put("milk.ics", MILKITEM)
            before = snapshot(scene.data, scene.vdir)
            with scene.lock():
                run = scene.sync()
            self.assertEqual((run.returncode, run.stdout), (75, b""), run.stderr)
            self.assertIn("*** ERROR *** %s is in use by" % os.path.join(scene.data, "project.dat"),
                          run.stderr.decode())
            self.assertEqual(snapshot(scene.data, scene.vdir), before)
            self.assertEqual(scene.synced(), (1, 1, 0))

    def test_a_folder_that_is_not_there_is_an_error(self):
        for case, name in [("missing", "nothere"), ("a file", "afile")]:
            with self.subTest(case), Scene(self, [ANN]) as scene:
                with open(os.path.join(scene.root, "afile"), "wb") as out:
                    out.write(b"x")
                before = snapshot(scene.data)
                run = scene.sync(vdir=os.path.join(scene.root, name))
                self.assertEqual((run.returncode, run.stdout), (1, b""), run.stderr)
                self.assertTrue(run.stderr.startswith(b"duebook: "), run.stderr)
                self.assertIn(os.path.join(scene.root, name), run.stderr.decode())
                self.assertEqual(snapshot(scene.data), before)

    def test_a_relative_folder_is_kept_as_an_absolute_one(self):
        with Scene(self, [ANN, RENT]) as scene:
            self.assertEqual(scene.synced(vdir="vdir", cwd=scene.root), (0, 2, 0))
            scene.edit([(RENT, None)])
            # From elsewhere, the folder by its absolute path is the same
            # folder: a later sync, which deletes.
            self.assertEqual(scene.synced(moment=LATER, cwd=scene.data), (0, 1, 0))
            self.assertEqual([item.text("SUMMARY") for item in scene.items().values()], ["Call Ann"])
            # A file of the folder is named by its absolute path.
            scene.put("bad.ics", b"x")
            run = scene.sync(moment=LATER, vdir="vdir", cwd=scene.root)
            self.assertEqual(run.stderr.decode(), "duebook: %s: not an iCalendar file with one VTODO; left alone\n"
                             % scene.path("bad.ics"))

    def test_two_syncs_at_once_leave_every_task_and_item_once(self):
        with Scene(self, BASE + [Task("Water plants", **both("27/01/11"))]) as scene:
            scene.put("milk.ics", MILKITEM)
            scene.put("book.ics", {"UID": "book@phone", "SUMMARY": "Read a book", "CATEGORIES": ["Work"]})
            for round in range(6):
                if round:
                    (ann,) = [task for task in scene.tasks() if task.text == "Call Ann"]
                    scene.edit([(ann, r(ann, curdue="27/01/%02d" % (11 + round)))])
                runs = [scene.start("--sync", scene.vdir, moment=LATER) for _ in range(2)]
                results = [(run.communicate(timeout=60), run.returncode) for run in runs]
                for (out, err), code in results:
                    self.assertIn(code, (0, 75), err)
                    if code == 75:
                        self.assertEqual(out, b"")
                        self.assertIn(b"is in use by", err)
                self.assertIn(0, [code for _, code in results])
            scene.synced(moment=LATER)
            texts = ["Call Ann", "Pay rent", "Report", "Water plants", "Buy milk", "Read a book"]
            self.assertEqual(bag(task.text for task in scene.tasks()), bag(texts))
            self.assertEqual(bag(item.text("SUMMARY") for item in scene.items().values()), bag(texts))
            self.assertEqual(scene.item("Call Ann").due(), D(2027, 1, 16))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
