"""Runs many cases of a CLI test in one interpreter, each on its own and each named in the
output: "ok NAME", "SKIP NAME", or "FAIL NAME:" with what differed. A case that fails or raises
does not stop the others."""

import sys
import tempfile
import traceback

SKIPPED = 77


def case_functions(namespace):
    """The functions case_NAME of a module's namespace, by NAME."""
    return {name[len("case_"):]: f for name, f in namespace.items() if name.startswith("case_")}


def failure_text(result):
    """What a case's result says went wrong; empty for a pass."""
    if type(result) is int:
        return "" if result in (0, SKIPPED) else "exit status %d" % result
    if isinstance(result, list):
        return "\n".join(result)
    return result if isinstance(result, str) else ""


def run_cases(names, run_one):
    """Calls run_one(name, folder) for each name, with an empty folder of its own. run_one
    returns SKIPPED for a case that cannot run here; a text, a list of texts or an exit status
    other than 0 for a failure; None, 0 or an empty text for a pass. An exception fails the
    case. Returns the exit status: 1 when a case failed, SKIPPED when every case was skipped,
    else 0."""
    failed, skipped = [], []
    for name in names:
        with tempfile.TemporaryDirectory(prefix="ledra-cli-test-") as folder:
            try:
                result = run_one(name, folder)
            except SystemExit as end:  # a case may end itself as a script does
                result = None if end.code in (None, 0) else str(end.code)
            except Exception as error:  # noqa: BLE001 (an error fails this case only)
                # A test's own Failure says what differed; anything else shows its trace.
                failure = type(error).__name__ == "Failure"
                result = str(error) if failure else traceback.format_exc()
        text = failure_text(result)
        if text:
            failed.append(name)
            print("FAIL %s:\n  %s" % (name, text.rstrip("\n").replace("\n", "\n  ")))
        elif result == SKIPPED:
            skipped.append(name)
            print("SKIP %s" % name)
        else:
            print("ok %s" % name)
        sys.stdout.flush()
    passed = len(names) - len(failed) - len(skipped)
    print("%d cases: %d passed, %d failed, %d skipped"
          % (len(names), passed, len(failed), len(skipped)))
    if failed:
        print("failed: %s" % " ".join(failed))
        return 1
    return SKIPPED if skipped and not passed else 0
