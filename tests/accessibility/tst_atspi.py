"""The screen as a screen reader meets it: the host under Xvfb, read through AT-SPI with
pyatspi, driven by keys typed through the X server. Started by atspi_run.sh, which sets up the
display, the session bus and the accessibility bus. A typical run, by keyboard alone: the
branch, the companies picked in the picker, the period, the situations, the schedules picked,
the report previewed, its pages read and saved as PDF; every state change along the way must
come as an AT-SPI event."""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WORK = os.environ["KDR_ATSPI_WORK"]
failures = []
events = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def pump(seconds=0.0):
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.pending():
            ctx.iteration(False)
        if time.time() >= end:
            return
        time.sleep(0.02)


def on_event(event):
    try:
        name, role = event.source.name, event.source.getRoleName()
    except Exception as e:  # the object is gone: what the reader would fail on
        name, role = None, "gone: %s" % e
    events.append((event.type, name, role, event.detail1, str(event.any_data) if event.any_data is not None else ""))


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True)
    pump(0.4)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "50", text], check=True)
    pump(0.4)


def wait_for(match, timeout=8.0):
    """The first event since the mark that match accepts, waiting for it."""
    end = time.time() + timeout
    while time.time() < end:
        for e in events:
            if match(e):
                return e
        pump(0.1)
    return None


def focus_events():
    return [e for e in events if e[0].startswith("object:state-changed:focused") and e[3] == 1]


def last_focus(timeout=4.0):
    end = time.time() + timeout
    while time.time() < end:
        f = focus_events()
        if f:
            return f[-1]
        pump(0.1)
    return None


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def find_all(root, role=None, name=None):
    return [n for n in walk(root) if (role is None or n.getRoleName() == role) and (name is None or n.name == name)]


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def window(app, name, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        for n in walk(app):
            if n.getRoleName() in ("frame", "dialog", "window") and n.name == name:
                return n
        pump(0.2)
    return None


def wait_file(path, timeout=20.0):
    """The report is written after the dialog closes, while the program goes on."""
    end = time.time() + timeout
    while time.time() < end and not os.path.exists(path):
        pump(0.3)
    return os.path.exists(path)


def saved_message(app, name, folder, timeout=20.0):
    """The message saying where a file went, as a reader gets it: a dialog with its texts."""
    end = time.time() + timeout
    while time.time() < end:
        for w in walk(app):
            if w.getRoleName() in ("alert", "dialog") and w.name == "Arquivo salvo":
                texts = " ".join(n.name for n in walk(w) if n.getRoleName() == "label")
                print("     heard: %s" % texts)
                return name in texts and folder in texts
        pump(0.3)
    return False


def main():
    host = subprocess.Popen(
        [os.environ["KDR_ATSPI_HOST"], "--database", WORK + "/demo.sqlite",
         "--server", "127.0.0.1:" + os.environ["KDR_ATSPI_PORT"], "--open", "KDR31570"],
        stdout=open(WORK + "/host.log", "w"), stderr=subprocess.STDOUT)
    try:
        run(host)
    finally:
        if host.poll() is None:
            host.terminate()
            host.wait(10)
    if failures:  # atspi_run.sh then prints the host's log
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def run(host):
    for kind in ("object:state-changed:checked", "object:state-changed:focused",
                 "object:property-change:accessible-name", "object:property-change:accessible-description",
                 "window:activate"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    app = None
    for _ in range(150):
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == "kdr-host":
                app = a
        if app or host.poll() is not None:
            break
        time.sleep(0.2)
    if not check(app is not None, "the host is on the accessibility bus"):
        return
    screen = window(app, "Programação de Serviços")
    if not check(screen is not None, "the screen is there"):
        return
    pump(2.0)  # the screen connects and names the branch

    # What every control says before anything is pressed.
    radios = find_all(screen, role="radio button")
    check(sorted(r.name for r in radios) == ["Lista", "Lista", "Todas", "Todas"], "the four radios are radios")
    for group in ("Companhia", "Programação"):
        panel = [p for p in find_all(screen, role="panel", name=group)]
        members = [c for c in panel[0] if c is not None and c.getRoleName() == "radio button"] if panel else []
        check([m.name for m in members] == ["Todas", "Lista"], "the radios of %s are one group" % group)
        check([("checked" in states(m)) for m in members] == [True, False], "%s: Todas checked, Lista not" % group)
    check(not find_all(screen, role="check box", name="Todas") and not find_all(screen, role="check box", name="Lista"),
          "no radio reads as a check box")
    checks = find_all(screen, role="check box")
    check(sorted(c.name for c in checks) == ["Cancelado", "Mapa Gerado", "Pendente"], "the situations are check boxes")
    name_box = find_all(screen, role="text", name="Nome da filial")
    check(len(name_box) == 1 and "editable" not in states(name_box[0]) and "read only" in states(name_box[0])
          and "enabled" not in states(name_box[0]),
          "the disabled branch name box is not editable: %s" % (sorted(states(name_box[0])) if name_box else None))
    for role, name in (("text", "Filial"), ("radio button", "Lista")):
        for n in find_all(screen, role=role, name=name):
            check(n.description == "F2 abre a pesquisa", "%s %s describes its lookup: %r" % (role, name, n.description))
    for name in ("Pesquisar Filial", "Pesquisar Companhia", "Pesquisar Programação"):
        check(len(find_all(screen, role="push button", name=name)) == 1, "lookup button %s" % name)
    code_box = find_all(screen, role="text", name="Filial")
    check(len(code_box) == 1 and "editable" in states(code_box[0]), "the branch code box is editable")
    for role, name in (("text", "De"), ("text", "Ate"), ("combo box", None)):
        check(len(find_all(screen, role=role, name=name)) >= 1, "%s %s is named" % (role, name or ""))

    # The branch lookup from its box: the row is read by its key and name.
    subprocess.run(["xdotool", "search", "--name", "Programação de Serviços", "windowfocus", "--sync"], check=False)
    pump(0.5)
    keys("shift+Tab")
    del events[:]
    keys("F2")
    lookup = window(app, "Filial")
    if check(lookup is not None, "F2 on the branch box opens its lookup"):
        pump(0.5)
        del events[:]
        keys("Tab")
        row = wait_for(lambda e: e[0].startswith("object:state-changed:focused") and e[3] == 1 and e[2] == "table cell")
        check(row is not None and len(row[1].split()) >= 2 and row[1].split()[0].isdigit(),
              "the lookup's current row reads its key and name: %r" % (row,))
        keys("Escape")
        pump(0.5)

    # The tab order docs/keyboard.md promises, as focus events.
    subprocess.run(["xdotool", "search", "--name", "Programação de Serviços", "windowfocus", "--sync"], check=False)
    pump(0.5)
    expected = [("push button", "Visualizar"), ("push button", "Imprimir"), ("push button", "PDF"),
                ("push button", "CSV"), ("push button", "XLSX"), ("radio button", "Todas"), ("radio button", "Lista"), ("text", "De"),
                ("text", "Ate"), ("check box", "Pendente"), ("check box", "Cancelado"),
                ("check box", "Mapa Gerado"), ("radio button", "Todas"), ("radio button", "Lista"),
                ("combo box", None), ("push button", "Executar"), ("text", "Filial")]
    del events[:]
    for _ in range(len(expected) + 2):
        keys("Tab")
    pump(0.5)
    seen = []
    for e in focus_events():
        if not seen or seen[-1] != (e[2], e[1]):
            seen.append((e[2], e[1]))
    named = [(r, None if r == "combo box" else n) for r, n in seen]
    # A whole round, from wherever the focus was.
    n = len(expected)
    round_found = any(named[i:i + n] == expected[k:] + expected[:k] for i in range(len(named)) for k in range(n))
    check(round_found, "Tab goes round in the documented order: %s" % seen)
    for _ in range(20):
        del events[:]
        keys("Tab")
        f = last_focus()
        if f and f[1] == "XLSX":
            break

    # Now on XLSX, the last of the toolbar. Companies: Todas, then Down to Lista and Space.
    keys("Tab")
    del events[:]
    keys("Down")
    check(last_focus() and last_focus()[1] == "Lista", "Down moves to Lista")
    keys("space")
    on = wait_for(lambda e: e[0] == "object:state-changed:checked" and e[1] == "Lista" and e[3] == 1)
    off = wait_for(lambda e: e[0] == "object:state-changed:checked" and e[1] == "Todas" and e[3] == 0)
    check(on is not None and on[2] == "radio button", "Lista reports it is checked")
    check(off is not None, "Todas reports it is unchecked")

    # The company picker, from the keyboard.
    del events[:]
    keys("F2")
    picker = window(app, "Companhia") or next((w for w in walk(app) if w.getRoleName() == "dialog"), None)
    if not check(picker is not None, "F2 opens the company picker"):
        return
    pump(0.5)
    counts = find_all(picker, role="label")
    count = next((c for c in counts if c.description == "Quantidade marcada"), None)
    check(count is not None and "marcados" in count.name, "the count is named by its text: %r" % (count.name if count else None))
    del events[:]
    keys("Tab")
    row = wait_for(lambda e: e[0].startswith("object:state-changed:focused") and e[3] == 1 and e[2] == "table cell")
    check(row is not None and len(row[1].split()) >= 2 and row[1].split()[0].isdigit(),
          "the current row reads its key and name: %r" % (row,))
    table = find_all(picker, role="table")
    cells = [c for c in walk(table[0]) if c.getRoleName() == "table cell"] if table else []
    # Qt 6.4's bridge exports no "checkable" state; a mark cell says so by its toggle action.
    def toggles(cell):
        action = cell.queryAction()
        return any(action.getName(i).lower() == "toggle" for i in range(action.nActions))
    marked_cells = [c for c in cells if toggles(c)]
    check(len(marked_cells) > 0 and all("checked" not in states(c) for c in marked_cells),
          "the rows' mark cells can be toggled (%d of %d cells)" % (len(marked_cells), len(cells)))
    del events[:]
    keys("space")
    marked = wait_for(lambda e: e[0] == "object:state-changed:checked" and e[3] == 1)
    check(marked is not None and marked[2] == "table cell", "Space reports the row checked: %r" % (marked,))
    heard = wait_for(lambda e: e[0] == "object:property-change:accessible-name" and "1 de" in (e[1] or ""))
    check(heard is not None, "the count announces 1 marked: %r" % (heard,))
    keys("Down", "space")
    check(wait_for(lambda e: e[0] == "object:property-change:accessible-name" and "2 de" in (e[1] or "")) is not None,
          "the count announces 2 marked")
    # Filtering and back: no event may point at an object that no longer exists.
    keys("shift+Tab")
    del events[:]
    type_text("zz")
    keys("BackSpace", "BackSpace", "Tab")
    pump(0.5)
    gone = [e for e in events if e[2].startswith("gone")]
    check(not gone, "filtering leaves no dangling objects: %r" % gone[:3])
    keys("Return")

    # The period, then Cancelado among the situations.
    pump(1.0)
    del events[:]
    keys("Tab")
    type_text("01/11/2026")
    keys("Tab")
    type_text("31/12/2026")
    keys("Tab", "Tab")
    del events[:]
    keys("space")
    ticked = wait_for(lambda e: e[0] == "object:state-changed:checked" and e[1] == "Cancelado")
    check(ticked is not None and ticked[3] == 1 and ticked[2] == "check box", "Cancelado reports it is checked")

    # Schedules: Lista and its picker.
    keys("Tab", "Tab", "Down", "space")
    del events[:]
    keys("F2")
    picker = window(app, "Programação") or next((w for w in walk(app) if w.getRoleName() == "dialog"), None)
    if not check(picker is not None, "F2 opens the schedule picker"):
        return
    pump(0.5)
    keys("Tab")
    del events[:]
    keys("space")
    check(wait_for(lambda e: e[0] == "object:state-changed:checked" and e[3] == 1) is not None,
          "a schedule reported checked")
    keys("Return")

    # The report, previewed: Executar, after the report list.
    pump(1.0)
    keys("Tab", "Tab")
    del events[:]
    keys("space")
    preview = None
    end = time.time() + 20
    while time.time() < end and preview is None:
        preview = next((w for w in walk(app) if w.getRoleName() == "dialog" and w.name.startswith("KDR315")), None)
        pump(0.3)
    if not check(preview is not None, "the preview opens: %r" % ([(w.getRoleName(), w.name) for w in app],)):
        return
    check(" linha" in preview.description and "página" in preview.description,
          "the preview's summary: %r" % preview.description)
    pages = [n for n in walk(preview) if re.match(r"^Página \d+ de \d+$", n.name or "")]
    page = pages[0] if pages else None
    check(page is not None and page.name.startswith("Página 1 de "), "the page says its number and count: %r" %
          ([p.name for p in pages],))
    if page is not None:
        text = page.description.split("\n")
        check(len(text) > 3 and text[0].startswith("Programação de Serviços"),
              "the page's text in reading order, title first: %r" % text[:4])
        check(any("Página 1 de" in line for line in text), "the page's footer is read")
        check(any("01/11/2026" in line for line in text), "the period typed is on the page")
    # Save as PDF: Tab to "Salvar PDF...", the file dialog, a name, Enter.
    target = os.path.join(WORK, "out", "relatorio.pdf")
    for _ in range(30):
        f = last_focus()
        if f and f[1] == "Salvar relatório em PDF":
            break
        del events[:]
        keys("Tab")
    keys("space")
    # On a loaded machine the file dialog takes its time: keys typed before it is up go elsewhere.
    check(window(app, "Salvar relatório em PDF", 20) is not None, "the preview's save dialog opens")
    pump(0.5)
    keys("ctrl+a")
    type_text(target)
    del events[:]
    keys("Return")
    said = wait_for(lambda e: e[0] == "object:property-change:accessible-description" and "Salvo em" in (e[4] or e[1] or ""), 15)
    check(wait_file(target), "the PDF was saved by keyboard")
    check(said is not None or "Salvo em " + target in preview.description,
          "the preview's summary says where the PDF was saved: %r" % preview.description)
    check(saved_message(app, "relatorio.pdf", os.path.dirname(target)), "the saved file's message is read out")
    keys("Return")  # its OK
    pump(0.5)
    keys("Escape")

    # The screen's own PDF button: the save dialog, then the result as a message read out.
    pump(1.0)
    # With no window manager nothing gives the main window the focus back; a desktop would.
    subprocess.run(["xdotool", "search", "--name", "KDR — Sistema", "windowfocus", "--sync"], check=False)
    pump(0.5)
    target = os.path.join(WORK, "out", "tela.pdf")
    del events[:]
    keys("alt+d")
    check(window(app, "Salvar relatório em PDF", 20) is not None, "the screen's save dialog opens")
    pump(0.5)
    keys("ctrl+a")
    type_text(target)
    keys("Return")
    check(wait_file(target), "the screen's PDF was saved by keyboard")
    check(saved_message(app, "tela.pdf", os.path.dirname(target)), "the screen's saved file's message is read out")
    keys("Return")


if __name__ == "__main__":
    sys.exit(main())
