// Holds the page API's one description, types/page-api.md, against the client and the
// declarations: the members of window.taviDesktop that the client's bridge script defines (run in
// a stub window) are the table's, each of its kind, and each function posts its message of the
// table's shape; the dispatcher acts on exactly the table's messages and requests; the replies and
// events the client builds are the table's; types/tavi-desktop.d.ts declares the same members
// (a promise for each request) and the same events with the same fields, and every text the
// client builds type-checks as declared; page.ts, which uses every member, type-checks, and so
// does the README's example page as shown. Texts come from page_texts (tests/support), i.e. the
// client's own code.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import assert from "node:assert/strict";
import ts from "typescript";

const here = path.dirname(new URL(import.meta.url).pathname);
const declarations = path.join(here, "../../types/tavi-desktop.d.ts");
const pageTexts = (...args) => execFileSync(process.env.TAVI_PAGE_TEXTS, args, { encoding: "utf8" });

// The rows of each table in page-api.md, keyed by the table's first heading; backquotes dropped.
function apiTables() {
  const tables = {};
  let rows = null;
  for (const line of fs.readFileSync(path.join(here, "../../types/page-api.md"), "utf8").split("\n")) {
    if (!line.startsWith("|")) {
      rows = null;
      continue;
    }
    const cells = line.slice(1, line.endsWith("|") ? -1 : undefined).split("|").map((c) => c.trim().replaceAll("`", ""));
    if (rows === null) tables[cells[0]] = rows = [];
    else if (!/^-+$/.test(cells[0])) rows.push(cells);
  }
  return tables;
}
const api = apiTables();
const members = api.member.map(([name, kind, message, reply]) => ({ name, kind, message, reply }));
const pageMessages = api["page message"].map(([message]) => message);
const tableEvents = Object.fromEntries(api.event.map(([type, fields]) => [type, fields ? fields.split(/,\s*/) : []]));

// A message's pattern as the dispatcher names it: the text before its first field.
const patternOf = (template) => template.includes("<") ? template.slice(0, template.indexOf("<")) : template;
// A message template as a regular expression: each field is anything but ':', the last one anything.
function templateRegExp(template) {
  const literals = template.split(/<[^>]+>/).map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  const fields = literals.slice(1).map((literal, i) => (i === literals.length - 2 ? "(.*)" : "([^:]*)") + literal);
  return new RegExp("^" + literals[0] + fields.join("") + "$");
}

// The arguments each function member is called with below; none for the others.
const sampleArguments = {
  openExternal: ["https://example.org/a:b"],
  setGlobalHotkeys: [{ pttEnabled: true, pttKey: "KeyB" }],
  startNativeCapture: [{ kind: "window", id: 3, width: 1920, height: 1080, fps: 60, audio: true }],
  setUnreadCount: [3],
  setStartAtLogin: [true],
};

// The members the bridge script defines, with the kind of each value; each function is called and
// what it posts is held against its row's message, and its result against the row's kind.
function bridgeMembers() {
  const posted = [];
  const window = { ipc: { postMessage: (m) => posted.push(m) }, addEventListener: () => {} };
  const context = vm.createContext({ window, location: { protocol: "https:", origin: "https://chat.example" },
    Map, Promise, String });
  vm.runInContext(pageTexts("bridge-script", "https://saved.example", "https://default.example"), context);
  const desktop = window.taviDesktop;
  for (const { name, kind, message } of members.filter((m) => m.kind === "post" || m.kind === "request")) {
    if (typeof desktop[name] !== "function") continue;  // reported by the comparison of kinds
    posted.length = 0;
    const result = desktop[name](...(sampleArguments[name] ?? []));
    assert.equal(posted.length, 1, `${name} posts one message`);
    const body = kind === "request" ? /^req:\d+:(.*)$/.exec(posted[0])?.[1] : posted[0];
    assert.ok(body !== undefined, `${name} posts a request: ${posted[0]}`);
    assert.match(body, templateRegExp(message), `${name} posts ${message}`);
    assert.equal(result instanceof Promise, kind === "request", `${name} returns a promise only as a request`);
  }
  const kindOf = (value) => typeof value === "function" ? "function" : typeof value;
  return Object.fromEntries(Object.entries(desktop).map(([name, value]) => [name, kindOf(value)]));
}

// The table's kind of a member as the bridge script's value and the declaration show it.
const tableMembers = Object.fromEntries(members.map(({ name, kind }) =>
  [name, kind === "post" || kind === "request" ? "function" : kind]));

// The dispatcher acts on exactly the table's messages (and "req:", which carries the requests),
// and answers exactly its requests.
function checkDispatcher() {
  const lines = pageTexts("messages").trim().split("\n").map((l) => l.split(" "));
  const of = (which) => lines.filter(([w]) => w === which).map(([, pattern]) => pattern).sort();
  const posts = members.filter((m) => m.kind === "post").map((m) => patternOf(m.message));
  const requests = members.filter((m) => m.kind === "request").map((m) => patternOf(m.message));
  assert.deepEqual(of("message"), [...new Set([...posts, ...pageMessages.map(patternOf), "req:"])].sort(),
    "the dispatcher's messages differ from the page API table's");
  assert.deepEqual(of("request"), [...requests].sort(), "the dispatcher's requests differ from the page API table's");
}

// The replies the client builds for each request, named as page_texts names them.
const replyKinds = { "cap:list": ["list"], "cap:start:": ["start"], "login:get": ["on", "off"], "login:set:": ["on", "off"] };
function checkReplies() {
  const replyPrefix = "window.__taviIpcResolve && window.__taviIpcResolve(7,";
  for (const { name, message, reply } of members.filter((m) => m.kind === "request")) {
    const kinds = replyKinds[patternOf(message)];
    assert.ok(kinds, `no reply of the client is known for ${name}`);
    const built = kinds.map((kind) => pageTexts("reply", "7", kind).slice(replyPrefix.length, -2));
    assert.deepEqual(built, reply.split(/ or /), `the replies to ${name} differ from the table's`);
  }
}

// The members of interface TaviDesktop, with the kind each declares.
function declaredMembers() {
  const source = ts.createSourceFile(declarations, fs.readFileSync(declarations, "utf8"), ts.ScriptTarget.ES2020, true);
  const desktop = source.statements.find((s) => ts.isInterfaceDeclaration(s) && s.name.text === "TaviDesktop");
  assert.ok(desktop, "no interface TaviDesktop");
  const kind = (member) => {
    if (ts.isMethodSignature(member)) return "function";
    const type = member.type;
    if (type.kind === ts.SyntaxKind.StringKeyword) return "string";
    if (ts.isLiteralTypeNode(type) && [ts.SyntaxKind.TrueKeyword, ts.SyntaxKind.FalseKeyword].includes(type.literal.kind)) {
      return "boolean";
    }
    if (type.kind === ts.SyntaxKind.BooleanKeyword) return "boolean";
    return "declared as " + type.getText();
  };
  for (const member of desktop.members.filter((m) => ts.isMethodSignature(m))) {
    const name = member.name.getText();
    const promise = member.type.getText().startsWith("Promise<");
    const row = members.find((m) => m.name === name);
    if (row) assert.equal(promise, row.kind === "request", `${name} is declared to return ${member.type.getText()}`);
  }
  return Object.fromEntries(desktop.members.map((m) => [m.name.getText(), kind(m)]));
}

// The event types of the declared union, each with the fields beside "type".
function declaredEvents() {
  const source = ts.createSourceFile(declarations, fs.readFileSync(declarations, "utf8"), ts.ScriptTarget.ES2020, true);
  const union = source.statements.find((s) => ts.isTypeAliasDeclaration(s) && s.name.text === "TaviDesktopEvent");
  assert.ok(union, "no type TaviDesktopEvent");
  const interfaces = new Map(source.statements.filter((s) => ts.isInterfaceDeclaration(s)).map((s) => [s.name.text, s]));
  return Object.fromEntries(union.type.types.map((reference) => {
    const declared = interfaces.get(reference.getText());
    assert.ok(declared, `no interface ${reference.getText()}`);
    const type = declared.members.find((m) => m.name.getText() === "type");
    const fields = declared.members.map((m) => m.name.getText()).filter((name) => name !== "type");
    return [JSON.parse(type.type.getText()), fields];
  }));
}

// Every event and reply the client builds, as TypeScript that must satisfy the declarations.
function clientTexts() {
  const eventScripts = [
    ["ptt", "true"], ["ptt", "false"], ["toggle_mute"], ["toggle_deafen"], ["deep_link", "AbC", ""],
    ["checking"], ["up_to_date"], ["updating"], ["restarting"],
    ["update_available", "0.6.0", "0.5.0", "moscow"], ["update_available", "0.6.0", "0.5.0", "london"],
    ["update_available", "0.6.0", "0.5.0", "custom"],
    ["check_error", "curl: (7) \"no\" route"], ["install_error", "update failed"],
  ].map((args) => pageTexts("event", ...args));
  const eventPrefix = "window.__taviDesktopEvent && window.__taviDesktopEvent(";
  const events = eventScripts.map((script) => {
    assert.ok(script.startsWith(eventPrefix) && script.endsWith(");"), script);
    return script.slice(eventPrefix.length, -2);
  });
  const replyPrefix = "window.__taviIpcResolve && window.__taviIpcResolve(7,";
  const reply = (kind) => pageTexts("reply", "7", kind).slice(replyPrefix.length, -2);
  const sent = {};
  for (const json of events) {
    const { type, ...fields } = JSON.parse(json);
    sent[type] = Object.keys(fields);
  }
  assert.deepEqual(sent, tableEvents, "the events the client builds differ from the page API table's");
  const types = Object.keys(sent).map((t) => JSON.stringify(t));
  return [
    "// Generated by check.mjs from what the client builds.",
    ...events.map((json, i) => `const event${i}: TaviDesktopEvent = ${json};`),
    `const sourcesReply: TaviCaptureSourcesReply = ${reply("list")};`,
    `const startReply: TaviCaptureStartReply = ${reply("start")};`,
    `const loginOnReply: Awaited<ReturnType<TaviDesktop["setStartAtLogin"]>> = ${reply("on")};`,
    `const loginOffReply: Awaited<ReturnType<TaviDesktop["getStartAtLogin"]>> = ${reply("off")};`,
    `type Sent = ${types.join(" | ")};`,
    "// The union declares exactly the event types the client sends.",
    "const exact: [Exclude<TaviDesktopEvent[\"type\"], Sent>] extends [never] ? true : false = true;",
    "",
  ].join("\n");
}

const bridge = bridgeMembers();
const declared = declaredMembers();
assert.deepEqual(Object.keys(bridge).sort(), Object.keys(tableMembers).sort(),
  "the members the bridge script defines differ from the page API table's");
assert.deepEqual(bridge, tableMembers, "a member's kind in the bridge script differs from the page API table's");
assert.deepEqual(Object.keys(declared).sort(), Object.keys(tableMembers).sort(),
  "the declared members of TaviDesktop differ from the page API table's");
assert.deepEqual(declared, tableMembers, "a declared member's kind differs from the page API table's");
assert.deepEqual(declaredEvents(), tableEvents, "the declared events differ from the page API table's");
checkDispatcher();
checkReplies();

fs.mkdirSync(path.join(here, "generated"), { recursive: true });
fs.writeFileSync(path.join(here, "generated/client_texts.ts"), clientTexts());

// The README's example page, exactly as shown, beside a copy of the declarations it references,
// type-checked on its own as the script it is (not a module) with this folder's options.
function readmeSnippet() {
  const readme = fs.readFileSync(path.join(here, "../../README.md"), "utf8");
  const section = readme.slice(readme.indexOf("## Page API for web developers"));
  const found = /```ts\n([\s\S]*?)```/.exec(section);
  assert.ok(found, "no ts example in the README's page API section");
  const folder = path.join(here, "generated/readme");
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(declarations, path.join(folder, "tavi-desktop.d.ts"));
  const file = path.join(folder, "example.ts");
  fs.writeFileSync(file, found[1]);
  const { options } = ts.convertCompilerOptionsFromJson(
    JSON.parse(fs.readFileSync(path.join(here, "tsconfig.json"), "utf8")).compilerOptions, here);
  const program = ts.createProgram([file], options);
  const problems = ts.getPreEmitDiagnostics(program).map((d) => {
    const where = d.file ? `${path.basename(d.file.fileName)}:${d.file.getLineAndCharacterOfPosition(d.start).line + 1}: ` : "";
    return where + ts.flattenDiagnosticMessageText(d.messageText, "\n");
  });
  assert.deepEqual(problems, [], "the README's page API example does not compile as shown");
}
readmeSnippet();

try {
  execFileSync(process.execPath, [path.join(here, "node_modules/typescript/bin/tsc"), "--noEmit", "-p", here],
    { stdio: "inherit" });
} catch {
  console.error("tsc --noEmit found type errors");
  process.exit(1);
}
console.log(`types: ${members.length} members and ${Object.keys(tableEvents).length} events of the page API table match the bridge script, the dispatcher and the declarations; page.ts, the README's example and every client text type-check`);
