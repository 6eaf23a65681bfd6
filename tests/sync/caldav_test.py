"""duebook --sync the whole way to a CalDAV server and back.

usage: caldav_test.py FIXEDTIME DUEBOOK

Real programs, each started by the test in one temporary folder: Radicale
on 127.0.0.1 (a free port, auth none) is the server, python3-caldav plays
the phone, vdirsyncer keeps a vdir in step with the server, todoman is
another program on the vdir, and duebook --sync keeps project.dat in step
with the vdir. HOME and the XDG folders point into the temporary folder, so
no user file is read or written. Each case is one round trip; each case has
a user of its own on the server, so its calendar and vdir are its own.
"""

import ctypes
import datetime
import fcntl
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import caldav
import icalendar

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from datarecords import BLANK, task  # noqa: E402

FIXEDTIME, DUEBOOK = sys.argv[1], sys.argv[2]
MOMENT = "2027-01-05 12:00:00"
TIMEOUT = 60
COUNTS = re.compile(r"(\d+) taken, (\d+) written, (\d+) kept twice\n")


def datafile(projects):
    """project.dat's bytes from (name, [task lines, ...]) pairs."""
    lines = []
    for name, tasks in projects:
        lines.append("h" + name)
        for record in tasks:
            lines += record
    return ("\n".join(lines) + "\n").encode("cp437")


def readdata(path):
    """project.dat as (project, [task, ...]) pairs, each task its fields by name."""
    projects, current = [], None
    with open(path, "rb") as data:
        for line in data.read().decode("cp437").splitlines():
            kind, rest = line[:1], line[1:]
            if kind == "h":
                projects.append((rest, []))
            elif kind == "d":
                current = {"started": rest[0:8], "ended": rest[8:16], "curdue": rest[16:24],
                           "sched": rest[24:32], "origdue": rest[32:40],
                           "milestone": rest[40:41], "critical": rest[41:42], "wait": ""}
                projects[-1][1].append(current)
            elif kind == "t":
                current["text"] = rest
            elif kind == "w":
                current["wait"] = rest
    return projects


def record(fields):
    """A task's record lines from its fields by name, as readdata gives them."""
    fields = dict(fields)
    return task(fields.pop("text"), **fields)


def newtodo(uid, summary, due, **more):
    """A phone's VCALENDAR of one VTODO; more adds icalendar properties as given."""
    todo = icalendar.Todo()
    todo.add("uid", uid)
    todo.add("dtstamp", datetime.datetime(2027, 1, 3, 9, 0, tzinfo=datetime.timezone.utc))
    todo.add("summary", summary)
    todo.add("due", due)
    for name, value in more.items():
        todo.add(name.replace("_", "-"), value)
    calendar = icalendar.Calendar()
    calendar.add("version", "2.0")
    calendar.add("prodid", "-//a phone//EN")
    calendar.add_component(todo)
    return calendar.to_ical().decode()


def categories(vtodo):
    value = vtodo.get("CATEGORIES")
    if value is None:
        return []
    lists = value if isinstance(value, list) else [value]
    return [str(c) for entry in lists for c in entry.cats]


def freeport():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def diewithparent():
    """Radicale ends with this process even when it is killed (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


def run(args, env, cwd=None, input=None):
    return subprocess.run(args, env=env, cwd=cwd, input=input, capture_output=True, text=True,
                          stdin=None if input is not None else subprocess.DEVNULL, timeout=TIMEOUT)


class World:
    """One user's phone calendar, vdir, data folder and the configs of the programs on them."""

    def __init__(self, test, name):
        self.test = test
        self.root = os.path.join(test.top, name)
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.data)
        client = caldav.DAVClient(url=test.url, username=name, password="secret")
        self.calendar = client.principal().make_calendar(
            name="Tasks", cal_id="tasks", supported_calendar_component_set=["VTODO"])
        self.vdirsyncer = os.path.join(self.root, "vdirsyncer.conf")
        with open(self.vdirsyncer, "w") as config:
            config.write(f"""[general]
status_path = "{self.root}/status/"

[pair tasks]
a = "tasks_local"
b = "tasks_remote"
collections = ["from b"]

[storage tasks_local]
type = "filesystem"
path = "{self.root}/vdir/"
fileext = ".ics"

[storage tasks_remote]
type = "caldav"
url = "{test.url}"
username = "{name}"
password = "secret"
""")
        self.todoman = os.path.join(self.root, "todoman.py")
        with open(self.todoman, "w") as config:
            config.write(f'path = "{self.root}/vdir/*"\n'
                         'date_format = "%Y-%m-%d"\n'
                         f'cache_path = "{self.root}/todoman.sqlite3"\n')
        # discover asks before it makes the local collection.
        self.ok(["vdirsyncer", "-c", self.vdirsyncer, "discover"], input="y\n" * 3)
        self.ok(["vdirsyncer", "-c", self.vdirsyncer, "sync"])
        self.dir = "vdir/tasks"  # relative: --sync makes it absolute
        test.assertTrue(os.path.isdir(os.path.join(self.root, self.dir)))

    def ok(self, args, input=None, code=0):
        done = run(args, self.test.env(self.data), cwd=self.root, input=input)
        self.test.assertEqual(done.returncode, code, f"{args}: {done.stdout}{done.stderr}")
        return done

    def duebook(self, *args, code=0):
        done = self.ok([FIXEDTIME, MOMENT, DUEBOOK, *args], code=code)
        self.test.assertEqual(done.stderr, "", args)
        return done.stdout

    def sync(self):
        """duebook --sync alone: its counts, or None when it printed nothing."""
        out = self.duebook("--sync", self.dir)
        if out == "":
            return None
        self.test.assertIsNotNone(COUNTS.fullmatch(out), out)
        return out.rstrip("\n")

    def cycle(self, counts):
        """vdirsyncer, duebook --sync printing counts (None: nothing), vdirsyncer; then
        the same again must leave duebook nothing to do."""
        self.ok(["vdirsyncer", "-c", self.vdirsyncer, "sync"])
        self.test.assertEqual(self.sync(), counts)
        self.ok(["vdirsyncer", "-c", self.vdirsyncer, "sync"])
        self.ok(["vdirsyncer", "-c", self.vdirsyncer, "sync"])
        self.test.assertIsNone(self.sync(), "the next sync found changes")
        self.test.assertTrue(os.path.isfile(os.path.join(self.data, "project.syn")))

    def write(self, *projects):
        with open(os.path.join(self.data, "project.dat"), "wb") as out:
            out.write(datafile(projects))

    def tasks(self):
        """Every task as (project, task)."""
        return [(name, t) for name, tasks in readdata(os.path.join(self.data, "project.dat")) for t in tasks]

    def projects(self):
        return [name for name, _ in readdata(os.path.join(self.data, "project.dat"))]

    def task(self, text):
        found = [t for _, t in self.tasks() if t["text"] == text]
        self.test.assertEqual(len(found), 1, self.tasks())
        return found[0]

    def edit(self, which, **fields):
        """Changes fields of the task described as which in project.dat, as the planner's
        form would."""
        projects = readdata(os.path.join(self.data, "project.dat"))
        self.write(*[(name, [record(dict(t, **fields) if t["text"] == which else t) for t in tasks])
                     for name, tasks in projects])

    def phone(self):
        """The phone's todos by UID, each as its VTODO component."""
        found = {}
        for todo in self.calendar.todos(include_completed=True):
            vtodo = todo.icalendar_instance.walk("VTODO")[0]
            found[str(vtodo["UID"])] = vtodo
        return found

    def phonetodo(self, uid):
        return self.calendar.todo_by_uid(uid)

    def todoman_list(self):
        done = self.ok(["todoman", "--config", self.todoman, "--porcelain", "list"])
        return json.loads(done.stdout)


class Sync(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="duebook-caldav-")
        cls.top = cls.scratch.name
        home = os.path.join(cls.top, "home")
        cls.home = {"HOME": home,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_CONFIG_DIRS": os.path.join(home, ".config-dirs"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_DATA_DIRS": os.path.join(home, ".data-dirs"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                    "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
                    "XDG_RUNTIME_DIR": os.path.join(home, ".run"),
                    "TZ": "UTC", "LC_ALL": "C.UTF-8", "NO_PROXY": "127.0.0.1", "no_proxy": "127.0.0.1"}
        os.makedirs(cls.home["XDG_RUNTIME_DIR"], mode=0o700)
        # caldav (requests) runs in this process: it reads ~/.netrc and the
        # proxy variables, so they are this process's too.
        cls.saved = {name: os.environ.get(name) for name in cls.home}
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            cls.saved.setdefault(name, os.environ.pop(name, None))
        os.environ.update(cls.home)
        cls.radicale = None
        try:
            cls.startradicale()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def startradicale(cls):
        port = freeport()
        config = os.path.join(cls.top, "radicale.conf")
        with open(config, "w") as out:
            out.write(f"[server]\nhosts = 127.0.0.1:{port}\n[auth]\ntype = none\n[rights]\ntype = owner_only\n"
                      f"[storage]\nfilesystem_folder = {cls.top}/radicale\n")
        cls.log = open(os.path.join(cls.top, "radicale.log"), "w")
        cls.radicale = subprocess.Popen(["radicale", "--config", config], env=cls.env(None),
                                        stdin=subprocess.DEVNULL, stdout=cls.log, stderr=subprocess.STDOUT,
                                        start_new_session=True, preexec_fn=diewithparent)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if cls.radicale.poll() is not None or time.monotonic() > deadline:
                    with open(cls.log.name) as log:
                        raise RuntimeError("radicale did not start:\n" + log.read())
                time.sleep(0.05)
        cls.url = f"http://127.0.0.1:{port}/"

    @classmethod
    def tearDownClass(cls):
        if cls.radicale is not None:
            try:
                os.killpg(cls.radicale.pid, signal.SIGTERM)
                cls.radicale.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(cls.radicale.pid, signal.SIGKILL)
                cls.radicale.wait()
            except ProcessLookupError:
                pass
            cls.log.close()
        for name, value in cls.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        cls.scratch.cleanup()

    @classmethod
    def env(cls, data):
        env = {name: value for name, value in os.environ.items() if "proxy" not in name.lower()}
        env.update(cls.home)
        if data is not None:
            env["ORG_DATA"] = data
        return env

    def world(self, name=None):
        return World(self, name or self._testMethodName.removeprefix("test_").replace("_", "")[:40])

    def test_a_task_added_in_the_planner_shows_on_the_phone(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/01/10", sched="27/01/07")]))
        w.cycle("0 taken, 1 written, 0 kept twice")
        exported = icalendar.Calendar.from_ical(w.duebook("--export", "ics")).walk("VTODO")[0]
        uid = str(exported["UID"])
        phone = w.phone()
        self.assertEqual(list(phone), [uid])
        todo = phone[uid]
        self.assertEqual(str(todo["SUMMARY"]), "Plant the roses")
        self.assertEqual(todo.decoded("DUE"), datetime.date(2027, 1, 10))
        self.assertEqual(todo.decoded("DTSTART"), datetime.date(2027, 1, 7))
        self.assertEqual(categories(todo), ["Garden"])
        # Its file is named after the UID, as long as vdirsyncer keeps it.
        kept = re.sub(r"[^A-Za-z0-9@._-]", "", uid) + ".ics"
        self.assertIn(kept, os.listdir(os.path.join(w.root, w.dir)))

    def test_a_todo_added_on_the_phone_shows_in_the_report(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/03/10")]))
        w.calendar.save_todo(newtodo("plumber-1@phone", "Call the plumber", datetime.date(2027, 1, 5),
                                     categories=["Home"]))
        w.duebook("--report", code=0)
        w.cycle("1 taken, 1 written, 0 kept twice")
        self.assertIn("Call the plumber", w.duebook("--report", code=2))
        # A project that was missing comes after the last one.
        self.assertEqual([(p, t["text"]) for p, t in w.tasks()],
                         [("Garden", "Plant the roses"), ("Home", "Call the plumber")])
        # A new item's DUE sets both dates due.
        self.assertEqual((w.task("Call the plumber")["curdue"], w.task("Call the plumber")["origdue"]),
                         ("27/01/05", "27/01/05"))

    def test_a_first_sync_without_a_data_file_takes_the_phones_todos(self):
        w = self.world()
        w.calendar.save_todo(newtodo("plumber-1@phone", "Call the plumber", datetime.date(2027, 1, 8)))
        w.ok(["vdirsyncer", "-c", w.vdirsyncer, "sync"])
        done = w.ok([FIXEDTIME, MOMENT, DUEBOOK, "--sync", w.dir])
        self.assertEqual(done.stdout, "1 taken, 0 written, 0 kept twice\n")
        self.assertEqual([(p, t["text"]) for p, t in w.tasks()], [("Inbox", "Call the plumber")])
        # No project.dat is no tasks yet, as for a first start: not an error.
        self.assertEqual(done.stderr, "")

    def test_completed_on_the_phone_ends_the_task(self):
        w = self.world()
        w.write(("Garden", []))
        w.calendar.save_todo(newtodo("plumber-1@phone", "Call the plumber", datetime.date(2027, 1, 8)))
        w.cycle("1 taken, 0 written, 0 kept twice")
        self.assertEqual(w.task("Call the plumber")["ended"], BLANK)
        w.phonetodo("plumber-1@phone").complete()
        completed = w.phone()["plumber-1@phone"].decoded("COMPLETED")
        w.cycle("1 taken, 0 written, 0 kept twice")
        # The data's time zone is UTC, as COMPLETED is written.
        self.assertEqual(w.task("Call the plumber")["ended"], completed.strftime("%y/%m/%d"))
        self.assertEqual([p for p, _ in w.tasks()], ["Inbox"])
        self.assertEqual(w.projects(), ["Garden", "Inbox"])

    def test_edits_in_the_planner_reach_the_phone_with_the_same_uid(self):
        w = self.world()
        w.write(("Home", []))
        w.calendar.save_todo(newtodo("plumber-1@phone", "Call the plumber", datetime.date(2027, 1, 8),
                                     categories=["Home"], url="https://example.com/plumber"))
        w.cycle("1 taken, 0 written, 0 kept twice")
        # (the edit, what the phone's todo then has)
        edits = [
            ({"curdue": "27/01/20"}, {"DUE": datetime.date(2027, 1, 20), "SUMMARY": "Call the plumber",
                                      "X-DUEBOOK-ORIGINAL-DUE": "20270108"}),
            ({"text": "Call the plumber again"}, {"DUE": datetime.date(2027, 1, 20),
                                                  "SUMMARY": "Call the plumber again"}),
            ({"critical": "1", "wait": "the landlord's answer"},
             {"PRIORITY": 1, "DESCRIPTION": "the landlord's answer", "SUMMARY": "Call the plumber again"}),
        ]
        sequence = int(w.phone()["plumber-1@phone"].get("SEQUENCE", 0))
        text = "Call the plumber"
        for change, expected in edits:
            with self.subTest(change=change):
                w.edit(text, **change)
                text = change.get("text", text)
                w.cycle("0 taken, 1 written, 0 kept twice")
                phone = w.phone()
                self.assertEqual(list(phone), ["plumber-1@phone"])
                todo = phone["plumber-1@phone"]
                for name, value in expected.items():
                    if name.startswith("X-"):
                        self.assertEqual(todo[name].params.get("VALUE"), "DATE")
                        self.assertEqual(str(todo[name]), value)
                    elif name in ("SUMMARY", "DESCRIPTION"):
                        self.assertEqual(str(todo[name]), value)
                    elif name == "PRIORITY":
                        self.assertEqual(int(todo[name]), value)
                    else:
                        self.assertEqual(todo.decoded(name), value, name)
                self.assertEqual(categories(todo), ["Home"])
                self.assertEqual(str(todo["URL"]), "https://example.com/plumber")
                self.assertGreater(int(todo["SEQUENCE"]), sequence)
                sequence = int(todo["SEQUENCE"])

    def test_edits_on_the_phone_change_the_task(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/01/10", origdue="27/01/10")]), ("Home", []))
        w.cycle("0 taken, 1 written, 0 kept twice")
        uid = self.uid(w)
        # (property, the phone's new value, where the task then is and its fields)
        edits = [
            ("DUE", datetime.date(2027, 1, 17), ("Garden", {"curdue": "27/01/17", "origdue": "27/01/10"})),
            ("SUMMARY", "Plant the red roses", ("Garden", {"text": "Plant the red roses"})),
            ("CATEGORIES", ["Home"], ("Home", {"text": "Plant the red roses", "curdue": "27/01/17"})),
        ]
        for name, value, (project, fields) in edits:
            with self.subTest(name=name):
                todo = w.phonetodo(uid)
                vtodo = todo.icalendar_instance.walk("VTODO")[0]
                del vtodo[name]
                vtodo.add(name, value)
                todo.save()
                w.cycle("1 taken, 0 written, 0 kept twice")
                found = w.tasks()
                self.assertEqual(len(found), 1, found)
                self.assertEqual(found[0][0], project)
                for field, expected in fields.items():
                    self.assertEqual(found[0][1][field], expected, field)
                self.assertEqual(list(w.phone()), [uid])

    def test_a_todo_added_with_todoman_shows_in_the_planner_and_on_the_phone(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/01/10")]))
        w.cycle("0 taken, 1 written, 0 kept twice")
        # todoman reads what the planner wrote.
        self.assertEqual([(t["summary"], t["due"]) for t in w.todoman_list()],
                         [("Plant the roses", int(datetime.datetime(2027, 1, 10, tzinfo=datetime.timezone.utc)
                                                  .timestamp()))])
        w.ok(["todoman", "--config", w.todoman, "new", "-l", "tasks", "--due", "2027-01-08", "Call the plumber"])
        self.assertEqual(w.sync(), "1 taken, 0 written, 0 kept twice")
        self.assertEqual(w.tasks()[-1][0], "Inbox")
        self.assertEqual((w.task("Call the plumber")["curdue"], w.task("Call the plumber")["origdue"]),
                         ("27/01/08", "27/01/08"))
        w.cycle(None)
        summaries = sorted(str(t["SUMMARY"]) for t in w.phone().values())
        self.assertEqual(summaries, ["Call the plumber", "Plant the roses"])
        # No second copy of the todo in the vdir.
        self.assertEqual(sorted(t["summary"] for t in w.todoman_list()), summaries)

    def test_a_deletion_on_either_side_reaches_the_other(self):
        # (the side that deletes, how it deletes, duebook's counts)
        sides = [
            ("phone", lambda w: w.phonetodo(self.uid(w)).delete(), "1 taken, 0 written, 0 kept twice"),
            ("planner", lambda w: w.write(("Garden", [task("Weed the beds", curdue="27/02/01")])),
             "0 taken, 1 written, 0 kept twice"),
        ]
        for side, delete, counts in sides:
            with self.subTest(side=side):
                w = self.world("deletion" + side)
                w.write(("Garden", [task("Plant the roses", curdue="27/01/10"),
                                    task("Weed the beds", curdue="27/02/01")]))
                w.cycle("0 taken, 2 written, 0 kept twice")
                self.assertEqual(len(w.phone()), 2)
                delete(w)
                w.cycle(counts)
                self.assertEqual([t["text"] for _, t in w.tasks()], ["Weed the beds"])
                self.assertEqual([str(t["SUMMARY"]) for t in w.phone().values()], ["Weed the beds"])

    def test_a_todo_changed_on_both_sides_stays_in_both_versions(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/01/10")]))
        w.cycle("0 taken, 1 written, 0 kept twice")
        uid = self.uid(w)
        todo = w.phonetodo(uid)
        todo.icalendar_instance.walk("VTODO")[0]["SUMMARY"] = icalendar.vText("Plant the red roses")
        todo.save()
        w.edit("Plant the roses", curdue="27/01/12")
        w.cycle("1 taken, 1 written, 1 kept twice")
        # The item keeps the phone's version and its UID; the planner's is a new item.
        phone = w.phone()
        self.assertEqual(str(phone.pop(uid)["SUMMARY"]), "Plant the red roses")
        self.assertEqual([(str(t["SUMMARY"]), t.decoded("DUE")) for t in phone.values()],
                         [("Plant the roses", datetime.date(2027, 1, 12))])
        self.assertEqual(sorted((t["text"], t["curdue"]) for _, t in w.tasks()),
                         [("Plant the red roses", "27/01/10"), ("Plant the roses", "27/01/12")])

    def test_a_planner_holding_the_data_folder_leaves_it_to_the_planner(self):
        w = self.world()
        w.write(("Garden", [task("Plant the roses", curdue="27/01/10")]))
        dat = os.path.join(w.data, "project.dat")
        with open(os.path.join(w.data, "project.lck"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            done = w.ok([FIXEDTIME, MOMENT, DUEBOOK, "--sync", w.dir], code=75)
        self.assertEqual(done.stdout, "")
        self.assertEqual(os.listdir(os.path.join(w.root, w.dir)), [])
        self.assertFalse(os.path.exists(os.path.join(w.data, "project.syn")))
        self.assertRegex(done.stderr, r"\A\*\*\* ERROR \*\*\* " + re.escape(dat) + r" is in use by [^\n]*\n\Z")
        # Once the planner has ended, the next sync does it all.
        w.cycle("0 taken, 1 written, 0 kept twice")
        self.assertEqual([str(t["SUMMARY"]) for t in w.phone().values()], ["Plant the roses"])

    @staticmethod
    def uid(w):
        return [uid for uid, t in w.phone().items() if str(t["SUMMARY"]) == "Plant the roses"][0]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
