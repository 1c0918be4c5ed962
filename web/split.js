// split.js — the handle between the grammar's side and the output's side: dragged, or
// moved with the arrow keys (Home and End to its ends), it sets the share of the width
// the grammar takes, which is kept for the next visit.

const LEAST = 20, MOST = 80, FIRST = 45;   // the grammar's share of the width, in percent
const STEP = 2;                             // what one arrow key moves it by

export function wireSplit(handle, workbench, documents) {
  let share = documents.savedSplit() || FIRST;

  function set(percent, keep) {
    share = Math.min(MOST, Math.max(LEAST, Math.round(percent * 10) / 10));
    workbench.style.setProperty('--grammar-share', `${share}%`);
    handle.setAttribute('aria-valuenow', String(Math.round(share)));
    if (keep) documents.saveSplit(share);
  }

  function follow(event) {
    const box = workbench.getBoundingClientRect();
    set(((event.clientX - box.left) / box.width) * 100, false);
  }

  handle.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    handle.addEventListener('pointermove', follow);
  });
  handle.addEventListener('pointerup', (event) => {
    handle.removeEventListener('pointermove', follow);
    handle.releasePointerCapture(event.pointerId);
    set(share, true);
  });
  handle.addEventListener('keydown', (event) => {
    const moves = {ArrowLeft: share - STEP, ArrowRight: share + STEP, Home: LEAST, End: MOST};
    if (!(event.key in moves)) return;
    event.preventDefault();
    set(moves[event.key], true);
  });
  set(share, false);
}
