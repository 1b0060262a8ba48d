// The rules the programs are built with (common/rules.h), read when the page
// is built and by the page's unit tests, as { name: value }, kBankBytes as
// bankBytes. Each rule is `constexpr TYPE kName = VALUE;` or `constexpr TYPE
// kName[N] = {VALUE, ...};` (a char array is its "string"), each VALUE a
// "string" with no escapes or an expression of numbers, earlier rules
// (kName, kName[I]), + - * / and parentheses, worked out as the compiler
// does: a whole-number type's division drops the fraction. The header may
// hold comments, #pragma, #include and static_assert besides; anything else
// in it, or any value this reader cannot work out, is an error, so that no
// rule is left out of the page unseen.
import { readFileSync } from 'node:fs';

// The whole-number types, each with its lowest and highest value (those of
// 64 bits as far as a JavaScript number is exact).
const WHOLE_TYPES = new Map([
  ['int8_t', [-(2 ** 7), 2 ** 7 - 1]], ['uint8_t', [0, 2 ** 8 - 1]],
  ['int16_t', [-(2 ** 15), 2 ** 15 - 1]], ['uint16_t', [0, 2 ** 16 - 1]],
  ['int', [-(2 ** 31), 2 ** 31 - 1]], ['int32_t', [-(2 ** 31), 2 ** 31 - 1]],
  ['unsigned', [0, 2 ** 32 - 1]], ['uint32_t', [0, 2 ** 32 - 1]],
  ['int64_t', [Number.MIN_SAFE_INTEGER, Number.MAX_SAFE_INTEGER]],
  ['uint64_t', [0, Number.MAX_SAFE_INTEGER]], ['size_t', [0, Number.MAX_SAFE_INTEGER]],
]);
const FRACTION_TYPES = new Set(['double', 'float']);

// An expression's tokens: numbers, names, operators, brackets.
function tokensOf(text, where) {
  const tokens = [];
  const numeral = /0x[0-9a-fA-F]+|\d+\.\d*(?:[eE][+-]?\d+)?|\d+(?:[eE][+-]?\d+)?/.source;
  const token = new RegExp(`\\s*(?:(${numeral})|(k\\w+)|([-+*/()[\\]]))`, 'y');
  let at = 0;
  while (at < text.length) {
    if (/^\s*$/.test(text.slice(at))) break;
    token.lastIndex = at;
    const match = token.exec(text);
    if (!match) throw new Error(`${where}: cannot read "${text.slice(at).trim()}"`);
    const [, number, name, operator] = match;
    if (number !== undefined) {
      // A number with a point or an exponent is a double in C++.
      const whole = !/[.eE]/.test(number) || number.startsWith('0x');
      tokens.push({ number: Number(number), whole });
    } else if (name !== undefined) tokens.push({ name });
    else tokens.push({ operator });
    at = token.lastIndex;
  }
  return tokens;
}

// Works out an expression over the rules read so far: { value, whole },
// `whole` when C++ would take it as a whole number.
function evaluate(text, known, where) {
  const tokens = tokensOf(text, where);
  let next = 0;
  const peek = () => tokens[next];
  const take = (operator) => {
    if (peek()?.operator !== operator)
      throw new Error(`${where}: expected "${operator}" in ${text.trim()}`);
    ++next;
  };
  const operand = () => {
    const token = tokens[next++];
    if (!token) throw new Error(`${where}: ${text.trim()} ends where a value should be`);
    if (token.operator === '(') {
      const inner = sum();
      take(')');
      return inner;
    }
    if (token.operator === '-' || token.operator === '+') {
      const inner = operand();
      return { value: token.operator === '-' ? -inner.value : inner.value, whole: inner.whole };
    }
    if (token.number !== undefined) return { value: token.number, whole: token.whole };
    if (token.name !== undefined) {
      const rule = known.get(token.name);
      if (!rule) throw new Error(`${where}: ${token.name} is not a rule defined before it`);
      if (peek()?.operator !== '[') {
        if (Array.isArray(rule.value)) throw new Error(`${where}: ${token.name} is an array`);
        return { value: rule.value, whole: rule.whole };
      }
      ++next;
      const index = sum();
      take(']');
      if (!Array.isArray(rule.value) || typeof rule.value[0] !== 'number')
        throw new Error(`${where}: ${token.name} is not an array of numbers`);
      if (!index.whole || index.value < 0 || index.value >= rule.value.length)
        throw new Error(`${where}: ${token.name}[${index.value}] is outside the array`);
      return { value: rule.value[index.value], whole: rule.whole };
    }
    throw new Error(`${where}: "${token.operator}" where a value should be in ${text.trim()}`);
  };
  const product = () => {
    let left = operand();
    while (peek()?.operator === '*' || peek()?.operator === '/') {
      const { operator } = tokens[next++];
      const right = operand();
      const whole = left.whole && right.whole;
      if (operator === '*') left = { value: left.value * right.value, whole };
      else {
        if (right.value === 0) throw new Error(`${where}: ${text.trim()} divides by zero`);
        const quotient = left.value / right.value;
        left = { value: whole ? Math.trunc(quotient) : quotient, whole };
      }
    }
    return left;
  };
  const sum = () => {
    let left = product();
    while (peek()?.operator === '+' || peek()?.operator === '-') {
      const { operator } = tokens[next++];
      const right = product();
      left = { value: operator === '+' ? left.value + right.value : left.value - right.value,
        whole: left.whole && right.whole };
    }
    return left;
  };
  const result = sum();
  if (next !== tokens.length) throw new Error(`${where}: cannot read ${text.trim()}`);
  return result;
}

// A number of the rule's type: a whole-number type takes only a whole
// number it can hold (C++ would cut or wrap any other).
function valueOf(text, type, known, where) {
  const { value } = evaluate(text, known, where);
  if (!Number.isFinite(value)) throw new Error(`${where}: ${text.trim()} is not a finite number`);
  if (WHOLE_TYPES.has(type)) {
    const [lowest, highest] = WHOLE_TYPES.get(type);
    if (!Number.isInteger(value)) throw new Error(`${where}: ${text.trim()} is not a whole number`);
    if (value < lowest || value > highest)
      throw new Error(`${where}: ${text.trim()} is ${value}, which a ${type} cannot hold`);
  }
  return value;
}

const string = /^"([^"\\]*)"$/;

// The header as statements, comments taken out: each a rule, or a line
// this reader passes over.
function statementsOf(text, header) {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, ' ').replace(/\/\/[^\n]*/g, '');
  // A preprocessor line, a static_assert, or a rule: TYPE, Name, [SIZE], VALUE.
  const statement =
    /\s*(?:#[^\n]*|static_assert\s*\([^;]*\)\s*;|constexpr\s+([\w:]+)\s+k(\w+)\s*(?:\[(\w*)\])?\s*=\s*([^;]*);)/y;
  const rules = [];
  let at = 0;
  while (!/^\s*$/.test(code.slice(at))) {
    statement.lastIndex = at;
    const match = statement.exec(code);
    if (!match) {
      const line = code.slice(at).trim().split('\n')[0];
      throw new Error(`${header}: cannot read "${line}": a rule is "constexpr TYPE kName = VALUE;"`);
    }
    const [, type, name, size, value] = match;
    if (name !== undefined) rules.push({ type, name, size, value: value.trim() });
    at = statement.lastIndex;
  }
  return rules;
}

export function readRules(header) {
  const known = new Map(); // kName -> { value, whole }
  const rules = {};
  for (const { type, name, size, value } of statementsOf(readFileSync(header, 'utf8'), header)) {
    const where = `${header}: k${name}`;
    const whole = WHOLE_TYPES.has(type);
    if (!whole && !FRACTION_TYPES.has(type) && type !== 'char')
      throw new Error(`${where} is of type ${type}, which this reader does not know`);
    let read;
    if (type === 'char') {
      const quoted = size === '' ? value.match(string) : null;
      if (!quoted) throw new Error(`${where}: a char rule is kName[] = "text" with no escapes, not ${value}`);
      read = quoted[1];
    } else if (size !== undefined) {
      const list = value.match(/^\{([^}]*)\}$/);
      if (!list) throw new Error(`${where} is an array without a {list}`);
      read = list[1].split(',').map((item) => valueOf(item, type, known, where));
      const length = size === '' ? read.length : valueOf(size, 'size_t', known, where);
      if (read.length !== length) throw new Error(`${where} has ${read.length} values, not ${length}`);
    } else {
      read = valueOf(value, type, known, where);
    }
    if (known.has(`k${name}`)) throw new Error(`${where} is defined twice`);
    known.set(`k${name}`, { value: read, whole });
    rules[name[0].toLowerCase() + name.slice(1)] = read;
  }
  if (Object.keys(rules).length === 0) throw new Error(`${header} holds no rules`);
  return rules;
}
