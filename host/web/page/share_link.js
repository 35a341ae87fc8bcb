// A link that carries the tune: the file's name and bytes (the source as edited, a log's plain
// bytes or an image) deflated by the browser and written in base64url into the page's URL
// fragment, after a version prefix. Nothing goes to a server: a fragment never leaves the
// browser. Opening such a link takes the tune as a dropped file is taken, held to the same
// limits (the fragment's length before anything is inflated, the bytes as they inflate), and
// leaves the document kept in this browser alone until the musician keeps the link's tune.

// The version of the link's layout: a later layout gets a prefix of its own, so that an old page
// says it cannot read a new link rather than misreading it.
export const linkPrefix = 'fm1.';
const linkPattern = /^fm(\d+)\./;
// About where chat programs and some mail readers start to cut a link.
export const chatLinkLength = 2000;
// A name is a file name, not a path.
const mostNameBytes = 255;

const encoder = new TextEncoder();

async function collect(stream) {
  const chunks = [];
  let total = 0;
  for await (const chunk of stream) {
    chunks.push(chunk);
    total += chunk.length;
  }
  return joined(chunks, total);
}

function joined(chunks, total) {
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

function base64url(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

// null for text that is not base64url (a padded, cut or foreign one).
function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The fragment (without '#') for a file: its name, a zero byte, its bytes, deflated.
export async function makeLinkFragment(bytes, name) {
  const nameBytes = encoder.encode(name).subarray(0, mostNameBytes);
  const payload = joined([nameBytes, new Uint8Array(1), bytes], nameBytes.length + 1 + bytes.length);
  const deflated = await collect(new Blob([payload]).stream().pipeThrough(new CompressionStream('deflate-raw')));
  return linkPrefix + base64url(deflated);
}

// Whether a fragment is meant as one of fmtune's links (of any version); anything else is a
// fragment of some other use and is left alone.
export function isLinkFragment(fragment) {
  return linkPattern.test(fragment);
}

// The longest fragment a file within the largest limit can make: deflate adds at most five bytes
// a stored block of 16 KiB and a few at the end, and base64 four characters for three bytes.
function longestFragment(limits) {
  const largest = Math.max(limits.image, limits.source, limits.log) + mostNameBytes + 1;
  const deflated = largest + 5 * Math.ceil(largest / 16383) + 16;
  return linkPrefix.length + Math.ceil((deflated * 4) / 3);
}

// A fragment as {name, bytes}, or {error}: one line, the page going on. `engine` gives the
// limits of each kind of input, as the intake holds a dropped file to them.
export async function readLinkFragment(fragment, engine) {
  const version = linkPattern.exec(fragment);
  if (!version) return { error: 'the link holds no tune of fmtune\'s' };
  if (`fm${version[1]}.` !== linkPrefix) {
    return { error: `the link was made by a later fmtune (its layout ${version[1]}); this page reads layout 1` };
  }
  const limits = engine.constants.limits;
  if (fragment.length > longestFragment(limits)) {
    return { error: `the link is ${fragment.length} characters long, more than any tune the page takes can make` };
  }
  const deflated = fromBase64url(fragment.slice(linkPrefix.length));
  if (deflated === null || deflated.length === 0) {
    return { error: 'the link is damaged: it holds characters that no link of fmtune\'s has' };
  }
  return inflateBounded(deflated, engine, limits);
}

// Inflates the link's bytes, holding the name to its length and the file to the limit of its
// kind as soon as its first bytes tell the kind (before that, to the largest), and refusing at
// once what passes either.
async function inflateBounded(deflated, engine, limits) {
  const reader = new Blob([deflated]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let total = 0;
  let name = null;
  let nameEnd = -1;
  let limit = Math.max(limits.image, limits.source, limits.log);
  let limitKnown = false;
  const refuse = (error) => {
    reader.cancel().catch(() => {});
    return { error };
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      total += value.length;
      if (name === null) {
        const head = joined(chunks, total).subarray(0, mostNameBytes + 1);
        nameEnd = head.indexOf(0);
        if (nameEnd < 0 && total > mostNameBytes) return refuse('the link is damaged: it names no file');
        if (nameEnd >= 0) name = new TextDecoder().decode(head.subarray(0, nameEnd));
      }
      if (name === null) continue;
      const fileBytes = total - nameEnd - 1;
      if (!limitKnown && fileBytes >= limits.peek) {
        const first = joined(chunks, total).subarray(nameEnd + 1, nameEnd + 1 + limits.peek);
        limit = engine.inputLimit(first, name);
        limitKnown = true;
      }
      if (fileBytes > limit) return refuse(engine.tooLarge(name, 0, limit));
    }
  } catch {
    return { error: 'the link is damaged or cut short: what it holds does not inflate' };
  }
  if (name === null) return { error: 'the link is damaged: it names no file' };
  const bytes = joined(chunks, total).subarray(nameEnd + 1);
  // A file shorter than the bytes that tell a kind is held to its kind's limit all the same.
  if (!limitKnown) {
    limit = engine.inputLimit(bytes, name);
    if (bytes.length > limit) return { error: engine.tooLarge(name, 0, limit) };
  }
  return { name, bytes };
}
