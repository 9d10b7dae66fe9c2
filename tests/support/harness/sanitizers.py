"""Runs of a sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer):
a finding ends the program at once and is written to a log of the test's, and
the test fails with the report, whatever it expected of that run."""

import glob
import os
import shutil
import tempfile

# abort_on_error: the program ends by SIGABRT, not with an exit code a test
# may expect. verify_asan_link_order=0: libfaketime is preloaded ahead of
# the sanitizer's runtime, which is then the next to answer its calls.
# detect_leaks: the program ends by _exit, which checks nothing; the
# fixture tool, which returns from main, is checked.
ASAN_OPTIONS = "abort_on_error=1:detect_leaks=1:verify_asan_link_order=0:strict_string_checks=1"
UBSAN_OPTIONS = "halt_on_error=1:print_stacktrace=1"


class SanitizerLog:
    """The sanitizers' reports of one test's runs, in a directory of their
    own that any user may write (some runs drop their privileges); checked
    when the test ends, before the FD system is removed."""

    def __init__(self, test):
        self.directory = tempfile.mkdtemp(prefix="tarvik-sanitizer-")
        os.chmod(self.directory, 0o1777)
        test.addCleanup(shutil.rmtree, self.directory, True)
        test.addCleanup(self.check, test)

    def environment(self):
        """The options of every run: each report goes to a file named after
        the sanitizer and the process."""
        return {
            "ASAN_OPTIONS": "%s:log_path=%s" % (ASAN_OPTIONS, os.path.join(self.directory, "asan")),
            "UBSAN_OPTIONS": "%s:log_path=%s" % (UBSAN_OPTIONS, os.path.join(self.directory, "ubsan")),
        }

    def reports(self):
        texts = []
        for path in sorted(glob.glob(os.path.join(self.directory, "*"))):
            with open(path, errors="replace") as f:
                texts.append("%s:\n%s" % (os.path.basename(path), f.read()))
        return texts

    def check(self, test):
        found = self.reports()
        if found:
            test.fail("the sanitizers reported:\n" + "\n".join(found))
