#!/usr/bin/env python3
"""lsp_change.py TLGEN GRAMMAR CHANGES — how long `tlgen --lsp` takes to answer a change of
GRAMMAR: the document is opened, then changed CHANGES times (a letter of a notion in its
middle written and taken back in turn, the whole text sent each time, as VS Code and
Neovim send it); for each change, the time from sending it to receiving its diagnostics.
Prints the median and the largest, in milliseconds."""
import json
import subprocess
import sys
import time


def send(process, message):
    body = json.dumps(message).encode()
    process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    process.stdin.flush()


def receive(process):
    length = 0
    while True:
        line = process.stdout.readline().strip()
        if not line:
            break
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    return json.loads(process.stdout.read(length))


def diagnostics(process):
    while True:
        message = receive(process)
        if message.get("method") == "textDocument/publishDiagnostics":
            return message["params"]["diagnostics"]


def main():
    program, grammar, changes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    text = open(grammar, encoding="latin-1").read()
    middle = text.index("word", len(text) // 2)
    changed = text[:middle] + "wrd" + text[middle + 4:]
    process = subprocess.Popen([program, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    send(process, {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    receive(process)
    uri = "file:///bench.tlg"
    send(process, {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                   "params": {"textDocument": {"uri": uri, "languageId": "tlg", "version": 1, "text": text}}})
    diagnostics(process)
    times = []
    for version in range(2, changes + 2):
        start = time.perf_counter()
        send(process, {"jsonrpc": "2.0", "method": "textDocument/didChange",
                       "params": {"textDocument": {"uri": uri, "version": version},
                                  "contentChanges": [{"text": changed if version % 2 == 0 else text}]}})
        diagnostics(process)
        times.append((time.perf_counter() - start) * 1000)
    send(process, {"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    receive(process)
    send(process, {"jsonrpc": "2.0", "method": "exit"})
    process.wait()
    times.sort()
    print("%.1f %.1f" % (times[len(times) // 2], times[-1]))


if __name__ == "__main__":
    main()
