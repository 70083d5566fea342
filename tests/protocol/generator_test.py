#!/usr/bin/env python3
"""The schema generator refuses bad schemas with a clear message and a failed run."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "protocol", "generate.py")


def complete_sets(skip_server=None):
    lines = []
    for i in range(103):
        if i != skip_server:
            lines.append(f"message ServerMessage {i} S{i} {{}}")
    for i in range(99):
        lines.append(f"message ClientMessage {i} C{i} {{}}")
    return "\n".join(lines) + "\n"


def run(schema_text):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "test.schema")
        with open(path, "w", encoding="utf-8") as f:
            f.write(schema_text)
        out = os.path.join(d, "out", "protocol", "messages.hpp")
        r = subprocess.run([sys.executable, GENERATOR, out, path], capture_output=True, text=True)
        return r.returncode, r.stderr, os.path.exists(out)


class GeneratorRefusals(unittest.TestCase):
    def test_a_complete_schema_generates(self):
        code, err, made = run(complete_sets() + "record R { a: list<u8>, b: optional<R2> }\nrecord R2 { x: bytes[4] secret }\n")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(made)

    def test_bad_schemas_fail_with_the_reason(self):
        cases = [
            ("unknown type", complete_sets() + "record R { a: u128 }\n", "unknown type 'u128'"),
            ("duplicate record", complete_sets() + "record R { a: u8 }\nrecord R { b: u8 }\n", "'R' is declared twice"),
            ("record and enum share a name", complete_sets() + "record R { a: u8 }\nenum R { A, B }\n",
             "'R' is declared twice"),
            ("duplicate index", complete_sets() + "message ServerMessage 5 Extra {}\n", "index 5 is used twice"),
            ("missing index", complete_sets(skip_server=42), "missing indexes 42"),
            ("index out of range", complete_sets() + "message ClientMessage 99 Extra {}\n", "out of range 99"),
            ("duplicate variant name", complete_sets() + "message ServerMessage 103 S1 {}\n", "declared twice"),
            ("duplicate field", complete_sets() + "record R { a: u8, a: u16 }\n", "duplicate field 'a'"),
            ("enum with one variant", complete_sets() + "enum E { A }\n", "at least 2 variants"),
            ("list of values without bytes", complete_sets() + "record E {}\nrecord R { a: list<E> }\n",
             "take no bytes"),
            ("circular record", complete_sets() + "record A { b: B }\nrecord B { a: optional<A> }\n", "circular"),
            ("library name", complete_sets() + "record Schema { a: u8 }\n", "name of the protocol library"),
            ("syntax", complete_sets() + "record R { a u8 }\n", "expected ':'"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                code, err, made = run(text)
                self.assertEqual(code, 1)
                self.assertIn(message, err)
                self.assertFalse(made)


if __name__ == "__main__":
    unittest.main()
