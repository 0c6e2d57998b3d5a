#!/usr/bin/env python3
"""rxdesigner serve as a process: what it refuses (no token, foreign Host or
Origin, paths outside its folder) and what it keeps (the writers' checks, a
refused form leaving the form alone, forms that rxsearch -f loads, a clean stop),
and how it reads its options.  Every request goes to 127.0.0.1."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from designer_server import DesignerServer, make_sparse, tool_arguments

ARGS = None


class DesignerPageGuard(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.scratch.name, "forms")
        os.mkdir(self.folder)
        self.outside = os.path.join(self.scratch.name, "outside.txt")
        with open(self.outside, "w") as f:
            f.write("secret outside the folder\n")
        self.server = DesignerServer(ARGS.designer, ARGS.package, self.folder)

    def tearDown(self):
        self.server.__exit__()
        self.scratch.cleanup()

    def add(self):
        return self.server.api("POST", "/api/components", {"class": "TRegularExpression"})["name"]

    def test_the_token_is_needed_in_every_request(self):
        s = self.server
        wrong = "0" * len(s.token)
        cases = [
            ("GET", "/", None, {}, False, 403),
            ("GET", "/?token=" + wrong, None, {}, False, 403),
            ("GET", "/api/form", None, {"X-Designer-Token": wrong}, False, 403),
            ("GET", "/api/form", None, {}, False, 403),
            ("GET", "/app.js", None, {}, False, 403),
            ("GET", "/api/bitmap/TRegularExpression", None, {}, False, 403),
            ("GET", "/api/form", None, {"Cookie": "designer_token=" + s.token}, False, 200),
            # Changes need the header that only the page's script sends, not the cookie alone.
            ("POST", "/api/form/new", {}, {"Cookie": "designer_token=" + s.token}, False, 403),
            ("POST", "/api/form/new", {}, {}, True, 200),
        ]
        for method, path, body, headers, token, expected in cases:
            with self.subTest(method=method, path=path, headers=headers):
                status, _, _ = s.request(method, path, body, headers, token=token)
                self.assertEqual(status, expected)
        status, page, headers = s.request("GET", "/?token=" + s.token, token=False)
        self.assertEqual(status, 200)
        self.assertIn(s.token.encode(), page)
        self.assertIn("HttpOnly", headers["Set-Cookie"])
        self.assertIn("SameSite=Strict", headers["Set-Cookie"])
        self.assertGreaterEqual(len(s.token), 32)

    def test_a_foreign_host_or_origin_is_refused(self):
        s = self.server
        port = s.port
        cases = [
            ({"Host": "evil.example:%d" % port}, 403),
            ({"Host": "127.0.0.1:%d" % (port + 1)}, 403),
            ({"Host": "127.0.0.1"}, 403),
            ({"Host": None}, 403),
            ({"Origin": "http://evil.example"}, 403),
            ({"Origin": "http://127.0.0.1:%d.evil.example" % port}, 403),
            ({"Origin": "null"}, 403),
            ({"Host": "localhost:%d" % port}, 200),
            ({"Origin": "http://127.0.0.1:%d" % port}, 200),
            ({"Origin": "http://localhost:%d" % port}, 200),
        ]
        for headers, expected in cases:
            for method, path, body in (("GET", "/api/form", None), ("POST", "/api/form/new", {})):
                with self.subTest(headers=headers, method=method):
                    status, _, _ = s.request(method, path, body, headers)
                    self.assertEqual(status, expected)

    def test_paths_outside_the_folder_are_refused(self):
        s = self.server
        os.symlink(self.outside, os.path.join(self.folder, "link.txt"))
        os.mkdir(os.path.join(self.folder, "sub"))
        os.mkfifo(os.path.join(self.folder, "pipe"))
        refused = ["../outside.txt", self.outside, "sub/x", "..", ".", ".hidden", "",
                   "link.txt", "sub", "pipe", "a\\b", "bad\nname"]
        self.add()
        for name in refused:
            with self.subTest(name=name):
                status, body, _ = s.request("POST", "/api/form/save", {"file": name})
                self.assertEqual(status, 403, body)
                status, body, _ = s.request("POST", "/api/form/load", {"file": name})
                self.assertEqual(status, 403, body)
                if name:  # no file name: the typed text is searched
                    status, body, _ = s.request(
                        "POST", "/api/search", {"component": "RegularExpression1", "file": name})
                    self.assertEqual(status, 403, body)
        with open(self.outside) as f:
            self.assertEqual(f.read(), "secret outside the folder\n")
        self.assertEqual(sorted(os.listdir(self.scratch.name)), ["forms", "outside.txt"])
        self.assertEqual(s.api("GET", "/api/files")["files"], [])
        status, _, _ = s.request("POST", "/api/form/load", {"file": "missing.rxform"})
        self.assertEqual(status, 422)

    def test_edits_go_through_the_writers(self):
        s = self.server
        name = self.add()
        self.assertEqual(name, "RegularExpression1")
        self.assertEqual(self.add(), "RegularExpression2")
        s.api("POST", "/api/components/delete", {"name": "RegularExpression1"})
        self.assertEqual(self.add(), "RegularExpression1")

        def set_property(path, value):
            return s.request("POST", "/api/property",
                             {"component": name, "path": path, "value": value})

        status, body, _ = set_property("MetaCharacters.QuoteChar", "*")
        self.assertEqual((status, body["error"], body["path"]),
                         (422, "MetaCharacter '*' is already in use", "MetaCharacters.QuoteChar"))
        status, body, _ = set_property("Name", "RegularExpression2")
        self.assertEqual(status, 422)
        self.assertIn("already exists", body["error"])
        status, body, _ = set_property("OnProgress", "AddStartAnchor")
        self.assertEqual(status, 422)
        status, view, _ = set_property("MetaCharacters.QuoteChar", "#")
        self.assertEqual(status, 200)
        rows = {r["path"]: r for r in view["rows"]}
        self.assertEqual(rows["MetaCharacters.QuoteChar"]["value"], "#")
        self.assertFalse(rows["MetaCharacters.QuoteChar"]["isDefault"])
        self.assertTrue(rows["MetaCharacters.AnyChar"]["isDefault"])
        self.assertEqual([r["path"] for r in view["rows"]][:4],
                         ["Name", "Tag", "CaseSensitive", "MetaCharacters"])
        self.assertEqual(len([p for p in rows if p.startswith("MetaCharacters.")]), 10)
        text = s.api("GET", "/api/form/text")["text"]
        self.assertIn("MetaCharacters.QuoteChar = '#'", text)
        self.assertNotIn("'*'", text)

    def test_a_saved_form_loads_in_rxsearch(self):
        s = self.server
        name = self.add()
        for path, value in (("RegularExpression", "a+b"), ("CaseSensitive", True),
                            ("MetaCharacters.Repeat1OrMoreTimes", "%")):
            s.api("POST", "/api/property", {"component": name, "path": path, "value": value})
        s.api("POST", "/api/form/save", {"file": "one.rxform"})
        form = os.path.join(self.folder, "one.rxform")
        # The form's stored pattern «a+b», with % as the one-or-more metacharacter, is
        # searched when no pattern is given: + is a literal.
        for text, expected in (("xxa+b", "3"), ("xxaab", "0"), ("xxA+b", "0")):
            run = subprocess.run([ARGS.rxsearch, "-f", form, "-t", text],
                                 capture_output=True, text=True)
            self.assertEqual(run.stdout.strip(), expected, run.stderr)

    def test_a_refused_form_leaves_the_form_alone(self):
        s = self.server
        name = self.add()
        s.api("POST", "/api/property", {"component": name, "path": "RegularExpression", "value": "k"})
        with open(os.path.join(self.folder, "bad.rxform"), "w") as f:
            f.write("object Form1.A: TRegularExpression\n  RegularExpression = 'x'\nend\n\n"
                    "object Form1.B: TRegularExpression\n  MetaCharacters.QuoteChar = '*'\nend\n")
        status, body, _ = s.request("POST", "/api/form/load", {"file": "bad.rxform"})
        self.assertEqual(status, 422)
        self.assertEqual(body["line"], 6)
        self.assertIn("MetaCharacter '*' is already in use", body["error"])
        self.assertEqual([c["name"] for c in s.api("GET", "/api/form")["components"]], [name])
        self.assertIn("RegularExpression = 'k'", s.api("GET", "/api/form/text")["text"])

    def test_events_bind_to_the_roots_handlers_and_a_search_stops(self):
        s = self.server
        name = self.add()

        def set_property(path, value):
            s.api("POST", "/api/property", {"component": name, "path": path, "value": value})

        set_property("RegularExpression", "a+b")
        set_property("OnProgress", "ShowProgress")
        s.api("POST", "/api/search", {"component": name, "text": "xaab"})
        result = s.wait_search()
        self.assertEqual(result["position"], 2)
        self.assertEqual(result["excerpt"]["match"], "aab")
        self.assertEqual([(r["stage"], r["percent"]) for r in result["trace"]],
                         [("Start", 0), ("Step", 50), ("Step", 50), ("Finish", 50)])
        set_property("OnBuildTokenList", "AddStartAnchor")
        s.api("POST", "/api/search", {"component": name, "text": "xaab"})
        self.assertEqual(s.wait_search()["position"], 0)
        text = s.api("GET", "/api/form/text")["text"]
        self.assertIn("OnBuildTokenList = AddStartAnchor", text)
        self.assertIn("OnProgress = ShowProgress", text)

        make_sparse(os.path.join(self.folder, "big.bin"), 4 << 30)
        set_property("RegularExpression", "x")
        set_property("OnBuildTokenList", "")
        s.api("POST", "/api/search", {"component": name, "file": "big.bin"})
        status, body, _ = s.request("POST", "/api/search", {"component": name, "text": "x"})
        self.assertEqual(status, 409)
        s.api("POST", "/api/search/stop", {})
        result = s.wait_search()
        self.assertEqual((result["state"], result["position"]), ("done", 0))
        self.assertLess(result["reports"], 4 << 30)
        self.assertNotIn("trace", result)

    def test_a_signal_stops_it_cleanly_during_a_search(self):
        s = self.server
        name = self.add()
        s.api("POST", "/api/property", {"component": name, "path": "OnProgress", "value": "ShowProgress"})
        make_sparse(os.path.join(self.folder, "big.bin"), 4 << 30)
        s.api("POST", "/api/search", {"component": name, "file": "big.bin"})
        code, out, err = s.stop(signal.SIGTERM)
        self.assertEqual(code, 0, err)
        self.assertIn("stopped", out)


class ServeOptionForms(unittest.TestCase):
    """serve reads its options with the parser rxsearch uses: "=" or the next
    word, long-name prefixes, "--", -h and --version, one-line usage errors."""

    def run_serve(self, arguments):
        return subprocess.run([ARGS.designer, "serve"] + arguments, capture_output=True,
                              text=True, timeout=60)

    def test_the_forms_of_port_and_folder_start_it(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "note.txt"), "w") as f:
                f.write("x\n")
            for arguments in (["--port=0", "--folder=" + folder, ARGS.package],
                              [ARGS.package, "--po", "0", "--fo", folder],
                              ["--folder", folder, "--port=0", "--", ARGS.package]):
                with self.subTest(arguments=arguments):
                    with DesignerServer(ARGS.designer, ARGS.package, folder, arguments) as server:
                        self.assertIn("note.txt", server.api("GET", "/api/files")["files"])
                        code, _, err = server.stop()
                        self.assertEqual(code, 0, err)

    def test_help_version_and_usage_errors(self):
        help_text = self.run_serve(["--help"])
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith("Usage: rxdesigner serve [OPTIONS] PACKAGE\n"))
        hint = " (see rxdesigner serve --help)\n"
        cases = [
            (["-h"], 0, help_text.stdout, ""),
            ([ARGS.package, "--he", "--frobnicate"], 0, help_text.stdout, ""),
            ([], 2, "", "rxdesigner serve: no PACKAGE given" + hint),
            (["--frobnicate", ARGS.package], 2, "",
             "rxdesigner serve: unknown option '--frobnicate'" + hint),
            ([ARGS.package, "--port"], 2, "",
             "rxdesigner serve: option '--port' needs an argument" + hint),
            ([ARGS.package, "--port=65536"], 2, "",
             "rxdesigner serve: option '--port' wants a whole number from 0 to 65535, not '65536'"
             + hint),
            ([ARGS.package, "--folder="], 2, "",
             "rxdesigner serve: option '--folder' needs a folder, not ''" + hint),
        ]
        for arguments, code, out, err in cases:
            with self.subTest(arguments=arguments):
                result = self.run_serve(arguments)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(result.stdout, out)
                self.assertEqual(result.stderr, err)
        version = self.run_serve(["--version"])
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^rxdesigner \d+\.\d+\.\d+\n$")
        # After "--" a word that starts with "-" is the PACKAGE (here a missing one).
        dashed = self.run_serve(["--", "-rx.so"])
        self.assertEqual(dashed.returncode, 2)
        self.assertTrue(dashed.stderr.startswith("rxdesigner serve: ") and "-rx.so" in dashed.stderr
                        and "option" not in dashed.stderr, dashed.stderr)


def main():
    global ARGS
    ARGS = tool_arguments(__doc__).parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
