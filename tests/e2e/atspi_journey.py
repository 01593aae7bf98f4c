#!/usr/bin/python3
"""A screen reader's journey through the player over AT-SPI, as a real client sees it.

Run by e2e_atspi while the player's window is up on the same private session bus: finds the
course by its accessible name and presses it, finds the lesson row (opening closed segments)
and presses it, then reads the position slider's description and value while the lesson
plays. Prints what it read; exits 0 only when every step held.
"""
import re
import sys
import time

import pyatspi

COURSE = sys.argv[1].lower()
LESSON = sys.argv[2]


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(match, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            for node in walk(app):
                try:
                    if match(node):
                        return node
                except Exception:
                    pass
        time.sleep(0.3)
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


course = find(lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name.lower() == COURSE)
if not course:
    fail("no list item named " + COURSE)
press(course)
print("pressed course:", course.name)

lesson = None
for _ in range(6):
    lesson = find(lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and showing(n)
                  and n.name.endswith(". " + LESSON), timeout=3.0)
    if lesson:
        break
    closed = find(lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and showing(n)
                  and n.getState().contains(pyatspi.STATE_EXPANDABLE)
                  and not n.getState().contains(pyatspi.STATE_EXPANDED), timeout=5.0)
    if not closed:
        fail("no lesson row and no closed segment")
    press(closed)
    print("opened segment:", closed.name)
if not lesson:
    fail("no lesson row named " + LESSON)
print("lesson:", lesson.name, "|", lesson.description)
press(lesson)

slider = find(lambda n: n.getRole() == pyatspi.ROLE_SLIDER and n.name == "Position")
if not slider:
    fail("no Position slider")
pattern = re.compile(r"^(\d+):(\d\d) of (\d+):(\d\d)$")
end = time.monotonic() + 30
while time.monotonic() < end:
    text = slider.description
    value = slider.queryValue().currentValue
    m = pattern.match(text or "")
    if m and int(m.group(1)) * 60 + int(m.group(2)) >= 2 and value >= 2:
        print("slider:", text, "value", value)
        sys.exit(0)
    time.sleep(0.3)
fail("slider never passed 0:02: %r value %r" % (slider.description, slider.queryValue().currentValue))
