"""What the Python tests and the benchmark runner share: the programs under
test (programs), the FD system's files (files), the bytes the program writes
and how they are matched (output), temporary FD systems under a controlled
clock (world), runs of the program (process), the faults the tests bring
about (faults) and the reports of a sanitizer build's runs (sanitizers).

Each user puts tests/support on its path and imports the modules it needs:

    sys.path.insert(0, os.path.join(TESTS, "support"))
    from harness.world import FdWorld
"""
