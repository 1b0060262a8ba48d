// The bytes KEXO2NSF stores of a header text (the song name, the composer,
// the copyright), by the rule in common/rules.h: a text of
// headerTextLongest bytes or fewer as it is; a longer one cut after its last
// whole character within that many bytes when it is valid UTF-8, at that
// many bytes when it is not. Pure: `rules` is RULES, or the header read in
// a test.

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });
const lenientUtf8 = new TextDecoder('utf-8');
const utf8Encoder = new TextEncoder();

// What the program is given for a text typed in the page: its UTF-8, as the
// page passes it. A lone surrogate, which no UTF-8 can carry, is passed as
// U+FFFD (see programText).
export const programText = (text) => lenientUtf8.decode(utf8Encoder.encode(text));

const isContinuation = (byte) => (byte & 0xc0) === 0x80;

// The stored bytes of a text's bytes, as the program's command line holds
// them (up to a zero byte, where its argument ends).
export function storedBytes(given, rules) {
  const end = given.indexOf(0);
  const bytes = end < 0 ? given : given.subarray(0, end);
  const longest = rules.headerTextLongest;
  if (bytes.length <= longest) return bytes;
  let valid = true;
  try { strictUtf8.decode(bytes); } catch { valid = false; }
  if (!valid) return bytes.subarray(0, longest);
  let cut = longest;
  while (cut > 0 && isContinuation(bytes[cut])) --cut;
  return bytes.subarray(0, cut);
}

// A text typed in the page: how many bytes it is, what is stored of it, and
// that as text.
export function storedText(text, rules) {
  const given = utf8Encoder.encode(programText(text));
  const stored = storedBytes(given, rules);
  return { givenBytes: given.length, storedBytes: stored.length, text: lenientUtf8.decode(stored),
    cut: stored.length < given.length };
}
