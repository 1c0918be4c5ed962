// library.js — what the program calls in the page's worker: the bytes it writes on
// standard output (1) and standard error (2) go to the worker's sink unchanged, so the
// page can show them one character per byte.
mergeInto(LibraryManager.library, {
  tlgen_web_write: function (fd, text, n) {
    Module['tlgenWrite'](fd, HEAPU8.subarray(text, text + n));
    return n;
  },
});
