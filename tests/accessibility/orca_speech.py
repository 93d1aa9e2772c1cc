"""Runs Orca with every utterance it hands to speech also written to a file, one record an
utterance, flushed as it is spoken: Orca's debug log is written through a buffer, so its last
lines may wait there while a test waits for them. The records come from Orca's own output
logger for regression tests (the "speech" log), so no audio device or speech server is needed.

Orca looks for other Orcas of the same user on the whole machine: it will not start beside
one, and --replace kills them all, whatever session they read. This one reads its own
session's accessibility bus only, so it leaves the others alone and starts beside them.
Usage: orca_speech.py SPEECH_FILE [ORCA ARGS...]"""
import logging
import runpy
import sys

handler = logging.FileHandler(sys.argv[1], encoding="utf-8")
handler.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(handler)
sys.argv = ["orca"] + sys.argv[2:]
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(launcher["main"]())
