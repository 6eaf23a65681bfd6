"""project.dat's task records for the Python tests: one place for the
columns of a date record."""

BLANK = " " * 8  # a date not set


def task(text, *, started=BLANK, ended=BLANK, curdue=BLANK, sched=BLANK, origdue=BLANK,
         milestone=0, critical=0, wait=""):
    """A task's record lines: its date record, its text and its wait note
    when it has one."""
    lines = ["d" + started + ended + curdue + sched + origdue + str(milestone) + str(critical), "t" + text]
    if wait:
        lines.append("w" + wait)
    return lines
