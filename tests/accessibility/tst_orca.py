"""What a blind planner hears: Orca, the screen reader, on the host under Xvfb, keys typed
through the X server. orca_speech.py writes every utterance Orca hands to speech to a file
("SPEECH OUTPUT: '...'"), so no audio device is needed; each step checks what was spoken since
the step began. Started by atspi_run.sh, which sets up the display, the session bus and the
accessibility bus. The whole typical run by keyboard: the branch and its lookup, companies
marked in the picker, the filter typed, the period, the situations, schedules picked, the
preview read as text page by page, the PDF saved."""
import os
import re
import subprocess
import sys
import time

WORK = os.environ["KDR_ATSPI_WORK"]
LOG = os.path.join(WORK, "orca-speech.log")
DEBUG_LOG = os.path.join(WORK, "orca.log")
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []
failed_in_a_row = 0


class GivingUp(Exception):
    """Steps fail one after the other: the run is lost (the screen did not open, Orca
    stopped), and each further step would only wait out its time."""
# One record an utterance, which may hold line breaks: up to the next record.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)?(?: ?\{.*?\})?\n(?=SPEECH OUTPUT: |\Z)", re.S)


def check(condition, what):
    global failed_in_a_row
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    failed_in_a_row = 0 if condition else failed_in_a_row + 1
    if not condition:
        failures.append(what)
        if failed_in_a_row >= 3:
            raise GivingUp()
    return condition


class Orca:
    """Orca with its speech written down (and its debug log); what it said since the last mark."""

    def __init__(self):
        prefs = os.path.join(WORK, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "orca_speech.py"), LOG,
                                      "-u", prefs, "--debug-file", DEBUG_LOG],
                                     stdout=open(os.path.join(WORK, "orca.out"), "w"), stderr=subprocess.STDOUT,
                                     env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="en"))
        self.offset = 0

    def ready(self, timeout=60.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                return False
            if any("Screen reader on" in u for u in self.said()):
                return True
            time.sleep(0.3)
        return False

    def mark(self):
        self.offset = os.path.getsize(LOG) if os.path.exists(LOG) else 0

    def said(self):
        if not os.path.exists(LOG):
            return []
        with open(LOG, "rb") as f:
            f.seek(self.offset)
            text = f.read().decode("utf-8", "replace")
        return [m.group(1) for m in SPOKEN.finditer(text) if m.group(1).strip()]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


orca = None


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(names), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def say(what, key_names=(), text=None, heard=(), timeout=8.0, settle=0.4):
    """Presses keys (or types text) and checks that Orca then speaks each pattern of heard
    (regular expressions, in any order). Returns what it spoke."""
    orca.mark()
    if text is not None:
        type_text(text)
    if key_names:
        keys(*key_names)
    end = time.time() + timeout
    missing = list(heard)
    while missing and time.time() < end:
        spoken = orca.said()
        missing = [p for p in missing if not any(re.search(p, u) for u in spoken)]
        if missing:
            time.sleep(0.2)
    time.sleep(settle)
    spoken = orca.said()
    check(not missing, "%s: %s" % (what, " | ".join(spoken)) + ("" if not missing else "  (not heard: %s)" % missing))
    return spoken


def focus_window(name):
    # With no window manager nothing gives a window the focus back; a desktop would.
    subprocess.run(["xdotool", "search", "--name", name, "windowfocus", "--sync"], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)


def main():
    global orca
    if not os.path.exists("/usr/bin/orca"):
        print("tst_orca: falta o orca; rode scripts/install-deps.sh.")
        return 1
    orca = Orca()
    try:
        if not check(orca.ready(), "Orca starts"):
            return 1
        host = subprocess.Popen(
            [os.environ["KDR_ATSPI_HOST"], "--database", WORK + "/demo.sqlite",
             "--server", "127.0.0.1:" + os.environ["KDR_ATSPI_PORT"], "--open", "KDR31570"],
            stdout=open(WORK + "/host.log", "w"), stderr=subprocess.STDOUT)
        try:
            run()
        except GivingUp:
            print("three steps failed in a row: the run stops here")
        finally:
            if host.poll() is None:
                host.terminate()
                host.wait(10)
    finally:
        orca.stop()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def run():
    # The screen, given the focus as a desktop would, once its window is up.
    orca.mark()
    end = time.time() + 60
    while time.time() < end and not any(u.startswith("Visualizar push button") for u in orca.said()):
        focus_window("KDR — Sistema")
        time.sleep(1.0)
    spoken = orca.said()
    check(any(re.search(r"Programação de Serviços frame", u) for u in spoken)
          and any(u.startswith("Visualizar push button") for u in spoken), "the screen opens: %s" % " | ".join(spoken))

    # The branch, from its lookup: the row heard by key and name, the name heard once found.
    say("Shift+Tab to the branch code", ["shift+Tab"], heard=[r"^Filial text", r"F2 abre a pesquisa"])
    say("F2 opens the branch lookup", ["F2"], heard=[r"^Filial dialog", r"^Filtro da lista text"])
    say("Tab into the lookup reads its first row", ["Tab"], heard=[r"^0001 Filial São Paulo Centro"])
    say("Down reads the next row", ["Down"], heard=[r"^0002 Filial Campinas"])
    say("Enter chooses it: the branch's name is heard", ["Return"], heard=[r"^notification Filial Campinas"])
    focus_window("KDR — Sistema")
    # A code that is no branch: the failure, read as an alert.
    say("a wrong code and Tab", ["ctrl+a", "9", "9", "Tab"], heard=[r"Filial não cadastrada"])
    keys("Return")
    time.sleep(0.5)
    focus_window("KDR — Sistema")
    say("a right code and Tab: its name is heard", ["ctrl+a", "1", "Tab"], heard=[r"Filial São Paulo Centro"])

    # Companies: Lista, its picker, rows marked.
    say("Tab along the toolbar", ["Tab", "Tab", "Tab", "Tab"], heard=[r"^XLSX push button"])
    say("Tab to the companies", ["Tab"], heard=[r"^Todas", r"radio button"])
    say("Down to Lista", ["Down"], heard=[r"^Lista", r"F2 abre a pesquisa"])
    say("Space chooses Lista", ["space"], heard=[r"selected"])
    say("F2 opens the company picker", ["F2"], heard=[r"^Companhia dialog", r"^Filtro da lista text"])
    spoken = say("Tab into the list reads the first row and its mark", ["Tab"],
                 heard=[r"^Lista para marcar", r"^0001 \S+ .+, desmarcado"])
    say("Space marks it and says the count", ["space"], heard=[r"^notification marcado, 1 de \d+ marcados"])
    say("Down reads the next row, not marked", ["Down"], heard=[r"^\d{4} \S+ .+, desmarcado"])
    say("Space marks it: 2 marked", ["space"], heard=[r"^notification marcado, 2 de \d+ marcados"])
    say("Space again clears it", ["space"], heard=[r"^notification desmarcado, 1 de \d+ marcados"])
    say("and marks it again", ["space"], heard=[r"^notification marcado, 2 de \d+ marcados"])
    first = next((re.match(r"^0001 (\S+)", u).group(1) for u in spoken if re.match(r"^0001 \S+ ", u)), "TRANS")
    # The filter typed: the row found is read marked.
    say("Shift+Tab back to the filter", ["shift+Tab"], heard=[r"^Filtro da lista text"])
    say("the filter typed", text=first)
    say("Tab reads the row found, marked", ["Tab"], heard=[r"^0001 %s .+, marcado" % re.escape(first)])
    keys("shift+Tab")
    say("the filter cleared", ["BackSpace"] * len(first))
    say("Tab to the list", ["Tab"], heard=[r"^0001 .+, marcado"])
    say("Tab to Somente marcados", ["Tab"], heard=[r"^Somente marcados check box"])
    say("Space: only the marked shown", ["space"], heard=[r"^notification Linhas mostradas: 2, só as marcadas"])
    say("Space: all shown again", ["space"], heard=[r"^notification Linhas mostradas: \d+, todas"])
    # All but one company, so the report has pages to turn.
    say("Tab, Tab to Desmarcar todos", ["Tab", "Tab"], heard=[r"^Desmarcar todos push button"])
    say("Space clears all", ["space"], heard=[r"^notification Linhas mostradas desmarcadas: (\d+)\. 0 de \1 marcados"])
    say("Shift+Tab, Space: Marcar todos", ["shift+Tab", "space"],
        heard=[r"^notification Linhas mostradas marcadas: (\d+)\. \1 de \1 marcados"])
    say("back to the list", ["shift+Tab", "shift+Tab"], heard=[r"^\d{4} .+, marcado"])
    say("Space clears one", ["space"], heard=[r"^notification desmarcado, (\d+) de \d+ marcados"])
    keys("Return")
    time.sleep(0.5)
    focus_window("KDR — Sistema")

    # The period: the date keys say the date they made.
    say("Tab to De", ["Tab"], heard=[r"^De text"])
    today = time.strftime("%d/%m/%Y")
    say("h: today", ["h"], heard=["^notification " + re.escape(today)])
    say("+: a day on", ["plus"], heard=["^notification " + re.escape(time.strftime("%d/%m/%Y", time.localtime(time.time() + 86400)))])
    say("-: back to today", ["minus"], heard=["^notification " + re.escape(today)])
    say("Down: a day back", ["Down"], heard=["^notification " + re.escape(time.strftime("%d/%m/%Y", time.localtime(time.time() - 86400)))])
    say("Up: today again", ["Up"], heard=["^notification " + re.escape(today)])
    keys("ctrl+a")
    say("the start typed", text="01/11/2026")
    say("Tab to Ate", ["Tab"], heard=[r"^Ate text"])
    keys("ctrl+a")
    say("the end typed", text="31/12/2026")

    # Situations: Cancelado ticked.
    say("Tab to Pendente", ["Tab"], heard=[r"^Pendente check box checked"])
    say("Tab to Cancelado", ["Tab"], heard=[r"^Cancelado check box not checked"])
    say("Space ticks it", ["space"], heard=[r"^checked"])

    # Schedules: Lista and its picker, all of the company's marked.
    say("Tab, Tab to the schedules", ["Tab", "Tab"], heard=[r"^Todas"])
    say("Down, Space: Lista", ["Down", "space"], heard=[r"^Lista"])
    say("F2 opens the schedule picker", ["F2"], heard=[r"^Programação dialog"])
    say("Tab into the list", ["Tab"], heard=[r", desmarcado"])
    say("Ctrl+A marks them all", ["ctrl+a"], heard=[r"^notification Linhas mostradas marcadas: (\d+)\. \1 de \1 marcados"])
    keys("Return")
    time.sleep(0.5)
    focus_window("KDR — Sistema")

    # The preview, read as text.
    say("Tab to the report list", ["Tab"], heard=[r"combo box"])
    say("Tab to Executar", ["Tab"], heard=[r"^Executar push button"])
    spoken = say("Space: the preview", ["space"], heard=[r"KDR31501", r"\d+ linhas?, \d+ páginas?",
                                                          r"^Página do relatório", r"Ctrl\+T lê a página como texto"],
                 timeout=30)
    pages = next((int(m.group(1)) for u in spoken for m in [re.search(r"(\d+) páginas?", u)] if m), 1)
    say("Ctrl+T: the page as text, its first line", ["ctrl+t"],
        heard=[r"^Texto da página", r"Programação de Serviços"])
    lines = []
    for _ in range(12):
        lines += say("Down: the next line", ["Down"], settle=0.3)
    check(any("01/11/2026" in u for u in lines), "the lines read carry the period typed")
    say("Ctrl+End: the last line, the page's footer", ["ctrl+End"], heard=[r"^Emitido em .*Página 1 de %d" % pages])
    say("Ctrl+Home: the first line again", ["ctrl+Home"], heard=[r"^Programação de Serviços"])
    check(pages > 1, "the report has pages to turn: %d" % pages)
    say("PageDown: the next page and its first line", ["Next"],
        heard=[r"^notification Página 2 de %d\. Programação de Serviços" % pages])
    say("Ctrl+End: its footer", ["ctrl+End"], heard=[r"^Emitido em .*Página 2 de %d" % pages])
    say("PageUp: back to the first", ["Prior"], heard=[r"^notification Página 1 de %d\. Programação de Serviços" % pages])
    say("PageUp on the first page says it again", ["Prior"], heard=[r"^notification Página 1 de %d\." % pages])
    say("Ctrl+T: the picture again", ["ctrl+t"], heard=[r"^Página do relatório"])

    # The PDF saved from the preview.
    target = os.path.join(WORK, "out", "relatorio.pdf")
    found = False
    for _ in range(25):
        spoken = say("Tab", ["Tab"], settle=0.2)
        if any(u.startswith("Salvar relatório em PDF") for u in spoken):
            found = True
            break
    check(found, "Tab reaches Salvar PDF")
    say("Space: the save dialog", ["space"], heard=[r"Salvar relatório em PDF"], timeout=20)
    keys("ctrl+a")
    type_text(target)
    say("Enter: the file saved", ["Return"], heard=[r"Arquivo salvo", r"relatorio\.pdf"], timeout=20)
    check(os.path.exists(target), "the PDF is there")
    keys("Return")
    time.sleep(0.3)
    keys("Escape")


if __name__ == "__main__":
    sys.exit(main())
