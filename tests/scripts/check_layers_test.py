#!/usr/bin/env python3
"""scripts/check-layers on small trees built for each case."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# A tree that keeps every rule, built on by the failing cases.
CLEAN = {
    "CMakeLists.txt": "add_subdirectory(platform)\n",
    "platform/base/path.h": "#pragma once\n#include <string>\n",
    "platform/base/path.cpp": '#include "platform/base/path.h"\n',
    "platform/base/CMakeLists.txt": "zev_module(zev_base PUBLIC_DEPS Threads::Threads)\n",
    "platform/win32/registry.h": '#pragma once\n#include "platform/base/path.h"\n',
    "platform/win32/registry.cpp": '#include "registry.h"\n',
    "platform/win32/CMakeLists.txt": textwrap.dedent("""\
        # The platform's system services.
        zev_module(zev_win32
                   PUBLIC_DEPS zev_base   # the path policy
                               Qt6::Core ${CMAKE_DL_LIBS} $<$<BOOL:ON>:zev_base>)
        """),
    "rt/session/sessioninfo.h": '#pragma once\n#include "platform/base/path.h"\n',
    "rt/cache/cache.h": '#pragma once\n#include "rt/session/sessioninfo.h"\n#include "../rtserver.h"\n',
    "rt/rtserver.h": "#pragma once\n",
    "rt/rtserver.cpp": '#include "cache/cache.h"\n#include "session/sessioninfo.h"\n',
    "rt/CMakeLists.txt": textwrap.dedent("""\
        zev_module(zev_rtsession DIR ${CMAKE_CURRENT_SOURCE_DIR}/session)
        add_library(ZevRT SHARED rtserver.cpp)
        target_link_libraries(ZevRT
          PRIVATE zev_calendar
          PUBLIC zev_rtsession zev_win32)
        """),
    "calendar/date.h": '#pragma once\n#include "rt/session/sessioninfo.h"\n#include "missing/nowhere.h"\n',
    "calendar/date.cpp": textwrap.dedent("""\
        #include "date.h"
        /* An old note:
        #include "app/shell.h"
        */
        // #include "app/shell.h" is left to the line comment's reader.
        #include <app/shell.h>
        """),
    "calendar/CMakeLists.txt": "zev_module(zev_calendar PUBLIC_DEPS zev_win32 zev_rtsession)\n",
    "app/shell.h": '#pragma once\n#include "calendar/date.h"\n#include "rt/rtserver.h"\n',
    "app/CMakeLists.txt": textwrap.dedent("""\
        zev_module(zev_app PUBLIC_DEPS zev_calendar DEPS ZevRT)
        zev_add_resources(zev_app app.zrc)
        add_subdirectory(program)
        """),
    "app/program/main.cpp": '#include "app/shell.h"\n',
    "app/program/CMakeLists.txt": "add_executable(ZEV32 main.cpp)\ntarget_link_libraries(ZEV32 PRIVATE zev_app)\n",
    "tests/support/env.h": "#pragma once\n",
    "tests/app/shell_test.cpp": '#include "support/env.h"\n#include "app/shell.h"\n',
    "tests/app/CMakeLists.txt": "zev_test(test_app LIBS zev_app GTest::gtest)\n",
    "docs/notes.h": '#include "app/shell.h"\n',
    "build/gen/x.cpp": '#include "app/shell.h"\n',
    "build-debug/x.cpp": '#include "app/shell.h"\n',
    ".git/x.h": "",
    "scripts/tool.inc": "",
}


class CheckLayersTest(unittest.TestCase):
    def run_on(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.stderr, "")
        return done.returncode, done.stdout.splitlines()

    def assert_problems(self, changes, expected):
        code, lines = self.run_on(changes)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[-1], "layers: %d problems" % len(expected), lines)
        self.assertEqual(lines[:-1], expected)

    def test_clean_tree_passes(self):
        code, lines = self.run_on({})
        # 14 files (docs/, scripts/, build*/ and .git left out), the 15
        # quoted includes that name files of the tree, 8 targets.
        self.assertEqual((code, lines), (0, ["layers: ok (14 files, 15 includes, 8 targets)"]))

    def test_include_from_a_lower_unit(self):
        cases = [
            ("a subsystem includes the program",
             {"secdb/x.cpp": '#include <vector>\n\n#include "app/y.h"\n', "app/y.h": ""},
             ["secdb/x.cpp:3: includes app/y.h (app), which is above secdb"]),
            ("the platform includes the calendar",
             {"platform/win32/a.cpp": '#include "registry.h"\n  #  include "calendar/b.h"\n',
              "calendar/b.h": ""},
             ["platform/win32/a.cpp:2: includes calendar/b.h (calendar), which is above platform/win32"]),
            ("the longest prefix decides: rt/session is below rt",
             {"rt/session/sessioninfo.cpp": '#include "../cache/cache.h"\n'},
             ["rt/session/sessioninfo.cpp:1: includes ../cache/cache.h (rt), which is above rt/session"]),
            ("a header of the tests is above everything",
             {"bench/b.cpp": '#include "tests/support/env.h"\n'},
             ["bench/b.cpp:1: includes tests/support/env.h (tests), which is above bench"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assert_problems(changes, expected)

    def test_link_cycle(self):
        cases = [
            ("two libraries of one unit",
             {"app/a/CMakeLists.txt": "zev_module(zev_a DEPS zev_calendar zev_b)\n",
              "app/b/CMakeLists.txt": "zev_module(zev_b\n  PUBLIC_DEPS zev_calendar)\n"
                                      "target_link_libraries(zev_b PRIVATE zev_a)\n"},
             ["app/a/CMakeLists.txt:1: link cycle among zev_a zev_b: "
              "zev_a -> zev_b (app/a/CMakeLists.txt:1), zev_b -> zev_a (app/b/CMakeLists.txt:3)"]),
            ("a library below links one above, which links it back",
             {"calendar/CMakeLists.txt": "zev_module(zev_calendar PUBLIC_DEPS zev_win32 zev_rtsession\n"
                                         "  DEPS ZevRT)\n"},
             ["calendar/CMakeLists.txt:2: link cycle among ZevRT zev_calendar: "
              "ZevRT -> zev_calendar (rt/CMakeLists.txt:4), zev_calendar -> ZevRT (calendar/CMakeLists.txt:2)",
              "calendar/CMakeLists.txt:2: zev_calendar (calendar) links ZevRT (rt), which is above calendar"]),
            ("a library links itself",
             {"platform/base/CMakeLists.txt": "zev_module(zev_base PUBLIC_DEPS Threads::Threads zev_base)\n"},
             ["platform/base/CMakeLists.txt:1: link cycle among zev_base: "
              "zev_base -> zev_base (platform/base/CMakeLists.txt:1)"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assert_problems(changes, expected)

    def test_folder_outside_the_order(self):
        self.assert_problems(
            {"newthing/x.cpp": '#include "app/shell.h"\n',
             "newthing/CMakeLists.txt": "add_library(zev_new STATIC x.cpp)\n"},
            ["newthing/CMakeLists.txt:1: target zev_new: folder not in the layer order (scripts/check-layers)",
             "newthing/x.cpp: folder not in the layer order (scripts/check-layers)"])


if __name__ == "__main__":
    unittest.main()
