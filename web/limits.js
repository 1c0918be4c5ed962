// limits.js — how much output the page keeps, shared by the worker, which keeps it, and
// the page, which states it (index.html's help says the same).
const KEEP_LINES = 100000;     // the first lines of a run that are kept...
const KEEP_BYTES = 16 << 20;   // ...and at most this many bytes of them
