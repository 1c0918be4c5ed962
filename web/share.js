// share.js — a grammar and its options in the page's address: compressed (raw deflate,
// the browser's own) and written in base64url into the fragment, which no server sees.
// Reading an address is reading a stranger's input: every failure has its message.

const FRAGMENT_START = '#share=';
const FORMAT = 'v1.';                  // the format of what follows, for later ones
export const MAX_ADDRESS_CHARS = 100000;   // the longest fragment made or read
export const MAX_SHARED_BYTES = 1 << 20;   // the most a shared address may unpack to

export function isShared(hash) {
  return hash.startsWith(FRAGMENT_START);
}

async function transformed(bytes, stream) {
  const chunks = [];
  let size = 0;
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    size += value.length;
    if (size > MAX_SHARED_BYTES) {
      reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}

function toBase64url(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 8192) binary += String.fromCharCode(...bytes.subarray(at, at + 8192));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
}

// The fragment for grammar and args (and the options of a second run to compare with,
// or null), or {error} if it would be too long to be read.
export async function fragmentFor(grammar, args, compare = null) {
  const json = new TextEncoder().encode(JSON.stringify(compare === null ? {grammar, args} : {grammar, args, compare}));
  if (json.length > MAX_SHARED_BYTES)
    return {error: `The grammar is too large to share in an address: it holds ${json.length.toLocaleString('en')} bytes, and an address may hold at most ${MAX_SHARED_BYTES >> 20} MB.`};
  const packed = await transformed(json, new CompressionStream('deflate-raw'));
  const fragment = FRAGMENT_START + FORMAT + toBase64url(packed);
  if (fragment.length > MAX_ADDRESS_CHARS)
    return {error: `The grammar is too large to share in an address: compressed it takes ${fragment.length.toLocaleString('en')} characters, and an address may hold at most ${MAX_ADDRESS_CHARS.toLocaleString('en')}.`};
  return {fragment};
}

const BROKEN = 'This shared address is broken, so the page shows your own grammars instead: ';

// The grammar and options of a shared fragment: {grammar, args}, with compare where the
// address holds the options of a second run, or {error} saying why they cannot be had.
export async function readFragment(hash) {
  if (hash.length > MAX_ADDRESS_CHARS)
    return {error: `This shared address is too long: it has ${hash.length.toLocaleString('en')} characters, and the page reads at most ${MAX_ADDRESS_CHARS.toLocaleString('en')}.`};
  const body = hash.slice(FRAGMENT_START.length);
  if (!body.startsWith(FORMAT)) return {error: BROKEN + 'it is not in a form this page knows.'};
  const code = body.slice(FORMAT.length);
  if (!/^[A-Za-z0-9_-]*$/.test(code) || code.length % 4 === 1) return {error: BROKEN + 'it was cut or changed.'};
  let json;
  try {
    json = await transformed(fromBase64url(code), new DecompressionStream('deflate-raw'));
  } catch (e) {
    return {error: BROKEN + 'it was cut or changed (it does not unpack).'};
  }
  if (json === null) return {error: `This shared address unpacks to more than ${MAX_SHARED_BYTES >> 20} MB, more than the page reads.`};
  let shared;
  try {
    shared = JSON.parse(new TextDecoder('utf-8', {fatal: true}).decode(json));
  } catch (e) {
    return {error: BROKEN + 'what it unpacks to is not a grammar and options.'};
  }
  if (!shared || typeof shared.grammar !== 'string' || typeof shared.args !== 'string' ||
      (shared.compare !== undefined && typeof shared.compare !== 'string'))
    return {error: BROKEN + 'it holds no grammar and options.'};
  const found = {grammar: shared.grammar, args: shared.args};
  if (shared.compare !== undefined) found.compare = shared.compare;
  return found;
}
