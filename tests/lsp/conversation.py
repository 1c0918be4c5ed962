#!/usr/bin/env python3
"""conversation.py TLGEN — a scripted conversation with `tlgen --lsp`: a faulty grammar is
opened and changed, and each request is asked at chosen places; the answers are checked
field by field. Exit status 77 (skipped) where the server was built without JSON."""
import json
import subprocess
import sys

GRAMMAR = """N :: sing; plur.
.
sentence : subjet N, verb N.
subject sing : the, cat.
subject plur : the, cats.
verb sing : sleeps.
verb plur : sleep.
.
sentence.
"""
URI = "file:///tmp/m3.tlg"
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


class Server:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.notifications = []

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise EOFError("the server ended")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id:
                return message
            self.notifications.append(message)

    def diagnostics(self):
        while True:
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics":
                return message["params"]


def at(line, character):
    return {"textDocument": {"uri": URI}, "position": {"line": line, "character": character}}


def main():
    server = Server(sys.argv[1])
    first = server.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-16"]}}})
    if "error" in first:
        print("skipped: the server is not built:", first)
        return 77
    capabilities = first["result"]["capabilities"]
    expect("position encoding", capabilities["positionEncoding"], "utf-16")
    for provider in ("hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider"):
        expect(provider, capabilities.get(provider), True)
    server.notify("initialized", {})

    server.notify("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "tlg", "version": 1, "text": GRAMMAR}})
    published = server.diagnostics()
    expect("diagnostics' document", published["uri"], URI)
    expect("diagnostics", [(d["range"]["start"]["line"], d["range"]["start"]["character"], d["severity"], d["message"][:30])
                           for d in published["diagnostics"]],
           [(2, 11, 3, "`subjet N` matches no hyperrul"), (3, 0, 2, "hyperrule `subject sing` is ne"),
            (4, 0, 2, "hyperrule `subject plur` is ne")])

    # The outline: the metarule, then the hyperrules, then the startwords.
    symbols = server.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})["result"]
    expect("outline", [(s["name"], s["kind"], s["selectionRange"]["start"]["line"]) for s in symbols],
           [("N", 26, 0), ("sentence", 12, 2), ("subject sing", 12, 3), ("subject plur", 12, 4),
            ("verb sing", 12, 5), ("verb plur", 12, 6), ("startwords", 3, 8)])

    # References of N from its use in "verb N": its metarule's letter and the three uses.
    references = server.request("textDocument/references", dict(at(2, 26), context={"includeDeclaration": True}))["result"]
    expect("references of N", sorted((r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in references),
           [(0, 0), (2, 18), (2, 26)])
    references = server.request("textDocument/references", dict(at(2, 26), context={"includeDeclaration": False}))["result"]
    expect("references of N without its metarule", len(references), 2)
    # References of a hyperrule: the notions that may match it.
    references = server.request("textDocument/references", dict(at(5, 2), context={"includeDeclaration": False}))["result"]
    expect("notions that may match verb sing", [(r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in references],
           [(2, 21)])

    completion = server.request("textDocument/completion", at(2, 0))["result"]
    expect("completion", [(i["label"], i["kind"]) for i in completion["items"]],
           [("N", 25), ("sentence", 3), ("subject sing", 3), ("subject plur", 3), ("verb sing", 3), ("verb plur", 3)])

    # A change: the slip mended, the diagnostics go; a character beyond the first plane
    # in a comment shifts the columns in UTF-16 units by two.
    mended = "# \U0001F600\n" + GRAMMAR.replace("subjet", "subject").replace("verb plur : sleep.", "verb plur : sleep.\n")
    mended = mended.replace("sentence.\n", "sentence.\n") + "X"
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [{"text": mended}]})
    expect("diagnostics after the change", server.diagnostics()["diagnostics"], [])
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3},
                                             "contentChanges": [{"text": "# \U0001F600 N'\nN :: a. ."}]})
    diagnostics = server.diagnostics()["diagnostics"]
    expect("the end of the text, after a comment", [(d["range"]["start"], d["message"]) for d in diagnostics],
           [({"line": 1, "character": 9}, "Premature EOF"), ({"line": 1, "character": 9}, "the hyperrules are not ended by a lone point")])
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 4},
                                             "contentChanges": [{"text": "A :: a. . s : \U0001F600 A B. . s."}]})
    diagnostics = server.diagnostics()["diagnostics"]
    expect("a column past a character of two units", [(d["range"]["start"]["character"], d["message"]) for d in diagnostics][:3],
           [(14, "Non-ASCII 96 char"), (14, "Non-ASCII 96 char"), (14, "Non-ASCII 96 char")])
    expect("the undefined metanotion after it", (diagnostics[-1]["range"]["start"]["character"], diagnostics[-1]["message"]),
           (19, "metanotion B not defined"))

    # What is not a request of the protocol, and closing.
    expect("unknown request", server.request("textDocument/rename", at(0, 0)).get("error", {}).get("code"), -32601)
    server.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    expect("diagnostics after closing", server.diagnostics()["diagnostics"], [])
    expect("shutdown", server.request("shutdown", None).get("result", "missing"), None)
    server.notify("exit", None)
    expect("exit status", server.process.wait(timeout=10), 0)

    for failure in failures:
        print(failure)
    if not failures:
        print("the server answered every request as it should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
