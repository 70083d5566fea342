#!/usr/bin/env python3
"""protocol-dump prints one line per payload, 'invalid' for a refused one, and with --reencode
the hex of the re-encoded message on the next line."""
import subprocess
import sys
import unittest

# The command that runs the tool: the program, or an emulator and the program (a Windows build).
TOOL = sys.argv[1:] or ["protocol-dump"]
del sys.argv[1:]


def dump(args, text):
    r = subprocess.run([*TOOL, *args], input=text, capture_output=True, text=True, check=True)
    return r.stdout.splitlines()


class ProtocolDump(unittest.TestCase):
    def test_server_payloads_print_one_line_each(self):
        self.assertEqual(
            dump([], "64 01\n67\n04 03 04 3c\nzz\n"),
            ["ServerStatus { maintenance: true }", "invalid",
             "AuthFailed { reason: RateLimited, retry_after_s: 60 }", "invalid"])

    def test_reencode_follows_each_decoded_payload_only(self):
        self.assertEqual(
            dump(["--reencode"], "00060 51e00\n02 00\n"),
            ["HelloAck { server_time_ms: 5, heartbeat_secs: 30 }", "00 06 05 1e 00", "invalid"])

    def test_client_payloads_print_in_the_same_style(self):
        self.assertEqual(
            dump(["--client", "--reencode"], "0a 00 04 00\n"),
            ["LauncherBackgroundRequest { known_sha256: None, offset: 0 }", "0a 00 04 00"])


if __name__ == "__main__":
    unittest.main()
