// Reference peer for the localisation tests: formats messages with @fluent/bundle (isolation marks
// off) and parses texts with @fluent/syntax, and prints what they produced as JSON.
//
//   node tools/node/fluent-peer.mjs request.json > answer.json
//
// request: { "format": [ { "locale", "source", "calls": [ { "id", "args": {name: text|number} | null } ] } ],
//            "parse":  [ "source", … ] }
// answer:  { "format": [ { "overriding": [text], "ids": [id], "results": [ { "value", "errors": [text] } | { "missing": true } ] } ],
//            "parse":  [ [ { "type", "id" } | { "type": "Junk", "start", "end", "code", "message", "position" } ] ] }
//
// Positions are byte offsets into the UTF-8 text, as the parser under test reports them.
import { readFileSync } from "node:fs";
import { FluentBundle, FluentResource } from "@fluent/bundle";
import { FluentParser } from "@fluent/syntax";

const request = JSON.parse(readFileSync(process.argv[2], "utf8"));

// UTF-16 index -> UTF-8 byte offset, for every index of the text (and its end).
function byteOffsets(text) {
  const offsets = new Array(text.length + 1);
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    offsets[i] = bytes;
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff) bytes += 2; // with its low half: 4 in all
    else if (c >= 0xdc00 && c <= 0xdfff) bytes += 2;
    else bytes += 3;
  }
  offsets[text.length] = bytes;
  return offsets;
}

function format({ locale, source, calls }) {
  const bundle = new FluentBundle(locale, { useIsolating: false });
  const resource = new FluentResource(source);
  const overriding = bundle.addResource(resource).map((e) => e.message);
  const ids = resource.body.filter((m) => !m.id.startsWith("-")).map((m) => m.id);
  const results = calls.map(({ id, args }) => {
    const message = bundle.getMessage(id);
    if (!message || !message.value) return { missing: true };
    const errors = [];
    const value = bundle.formatPattern(message.value, args, errors);
    return { value, errors: errors.map((e) => e.message) };
  });
  return { overriding, ids, results };
}

function parse(source) {
  const offsets = byteOffsets(source);
  const resource = new FluentParser({ withSpans: true }).parse(source);
  const entries = [];
  for (const entry of resource.body) {
    if (entry.type === "Message" || entry.type === "Term") {
      entries.push({ type: entry.type, id: entry.id.name });
    } else if (entry.type === "Junk") {
      const annotation = entry.annotations[0];
      entries.push({
        type: "Junk",
        start: offsets[entry.span.start],
        end: offsets[entry.span.end],
        code: annotation.code,
        message: annotation.message,
        position: offsets[annotation.span.start],
      });
    }
  }
  return entries;
}

process.stdout.write(
  JSON.stringify({
    format: (request.format ?? []).map(format),
    parse: (request.parse ?? []).map(parse),
  }),
);
