// A number as people type it into a field, read as the page gives it to a
// program: a minus sign of any of the dashes keyboards and word processors
// make (U+2212 and the like), a decimal comma, spaces about it, a plus sign,
// and the field's unit after it ("-6 dB", "20 s") are all taken; the
// program is given the plain number ("-6", "-6.5", "20"), as a console user
// would type it. What the number may be (its range) stays the program's to
// judge, but for what the page knows of it from the programs' rules. Pure.

const MINUS = /^[\u2212\u2012\u2013\u2014\u2010\u2011\uFE63\uFF0D]/;
const SPACES = /[\s\u00a0\u202f]+/g;

// The plain number in `typed`, or null when it holds none. `units` are the
// words the field's unit may be typed as (matched in any case); `whole`
// takes only a whole number.
export function readNumber(typed, { units = [], whole = false } = {}) {
  let text = typed.replace(SPACES, ' ').trim();
  const lower = text.toLowerCase();
  // The longest unit first: "seconds" before "s".
  for (const unit of [...units].sort((a, b) => b.length - a.length)) {
    if (lower.endsWith(unit.toLowerCase())) {
      text = text.slice(0, text.length - unit.length).trim();
      break;
    }
  }
  text = text.replace(MINUS, '-').replace(/^([+-]) /, '$1');
  // One comma and no point: a decimal comma.
  if (!whole && !text.includes('.') && (text.match(/,/g) || []).length === 1) text = text.replace(',', '.');
  const form = whole ? /^[+-]?\d+$/ : /^[+-]?(\d+\.?\d*|\.\d+)$/;
  if (!form.test(text)) return null;
  return text;
}

// The field's number, or the page's sentence when it holds none: `what`
// names the field as its label does, `example` says what to type.
export function fieldNumber(typed, what, example, options) {
  const number = readNumber(typed, options);
  if (number !== null) return { number };
  const held = typed.trim() === '' ? 'holds no number' : `holds "${typed.trim()}", which is no number`;
  return { refusal: `"${what}" ${held}: ${example}` };
}
