// The rules the programs are built with (common/rules.h), read when the page
// is built and by the page's unit tests: each `constexpr TYPE kName = VALUE;`
// or `constexpr TYPE kName[N] = {VALUE, ...};` whose values are numbers or
// "strings" (a char array is its string), as { name: value }, kBankBytes as bankBytes. A definition by an
// expression is left out: the header's comment says that it is the C++'s alone.
import { readFileSync } from 'node:fs';

const number = /^(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?)$/;
const string = /^"([^"\\]*)"$/;

function literal(text, header, name) {
  const value = text.trim();
  if (number.test(value)) return Number(value);
  const quoted = value.match(string);
  if (quoted) return quoted[1];
  throw new Error(`${header}: k${name} holds ${value}, which is not a number or a string`);
}

export function readRules(header) {
  const text = readFileSync(header, 'utf8');
  const rules = {};
  const definition = /^constexpr\s+[\w:]+\s+k(\w+)\s*(\[\w*\])?\s*=\s*([^;]*);/gm;
  for (const [, name, array, given] of text.matchAll(definition)) {
    const key = name[0].toLowerCase() + name.slice(1);
    const value = given.trim();
    if (array && !value.startsWith('"')) {
      const list = value.match(/^\{([^}]*)\}$/s);
      if (!list) throw new Error(`${header}: k${name} is an array without a {list}`);
      rules[key] = list[1].split(',').map((item) => literal(item, header, name));
    } else if (value.startsWith('"') || number.test(value)) {
      rules[key] = literal(value, header, name);
    }
  }
  if (Object.keys(rules).length === 0) throw new Error(`${header} holds no rules`);
  return rules;
}
