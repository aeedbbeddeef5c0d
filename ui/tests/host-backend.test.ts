import { describe, expect, it } from "vitest";
import { hostBackend } from "../src/backend/host";
import type { KorvuHost } from "../src/backend/shell";
import { percentPath } from "../src/backend/text";

interface Call {
  command: string;
  args?: object;
  body?: Uint8Array;
  headers?: Record<string, string>;
}

function fakeHost(answers: Record<string, unknown> = {}): KorvuHost & { calls: Call[] } {
  const calls: Call[] = [];
  return {
    calls,
    async invoke(command, args) {
      calls.push({ command, args });
      const a = answers[command];
      if (a instanceof Error) throw a.message; // the host rejects with plain text
      return a ?? null;
    },
    async invokeRaw(command, body, headers) {
      calls.push({ command, body, headers });
      return null;
    },
  };
}

function decodePercent(s: string): string {
  const bytes: number[] = [];
  for (let i = 0; i < s.length; i++) {
    if (s[i] === "%") {
      bytes.push(parseInt(s.slice(i + 1, i + 3), 16));
      i += 2;
    } else bytes.push(s.charCodeAt(i));
  }
  return new TextDecoder().decode(new Uint8Array(bytes));
}

describe("the host-backed variant", () => {
  it("percent-encodes every byte but letters, digits and - _ . ! ~ * ' ( )", () => {
    expect(percentPath("/a b/#%/é-_.!~*'()Z9.png")).toBe("%2Fa%20b%2F%23%25%2F%C3%A9-_.!~*'()Z9.png");
    const path = "/Docs/My Shop #1/100% Café/ørn ★.png";
    expect(decodePercent(percentPath(path))).toBe(path);
    expect(percentPath(path)).toMatch(/^[\x21-\x7e]+$/);
  });

  it("sends writeBytes as a raw body with the new-only header only when asked", async () => {
    const host = fakeHost();
    const B = hostBackend(host);
    const bytes = new Uint8Array([1, 2, 3]);
    await B.writeBytes("/x y.png", bytes);
    await B.writeBytes("/x y.png", bytes, true);
    await B.writeBytes("/x y.png", bytes, false);
    expect(host.calls.map((c) => c.headers)).toEqual([{ path: "%2Fx%20y.png" }, { path: "%2Fx%20y.png", "new-only": "1" }, { path: "%2Fx%20y.png" }]);
    expect(host.calls[0].body).toBe(bytes);
  });

  it("names each command and its arguments", async () => {
    const host = fakeHost({ read_bytes: new Uint8Array([7]), pick_pngs: "/one.png", exists: true });
    const B = hostBackend(host);
    await B.writeText("/s.json", "{}");
    await B.writeText("/s.json", "{}", true);
    await B.readHead("/a.png", 65536);
    await B.remove("/L/Customers/A", "/L");
    await B.rename("/a", "/b");
    await B.pickFolder("Choose the library folder");
    await B.serveThumbs("/L");
    expect(await B.exists("/a")).toBe(true);
    expect([...(await B.readBytes("/a.png"))]).toEqual([7]);
    expect(await B.pickPngs()).toEqual(["/one.png"]);
    expect(host.calls.slice(0, 7).map((c) => [c.command, c.args])).toEqual([
      ["write_text", { path: "/s.json", text: "{}", newOnly: false }],
      ["write_text", { path: "/s.json", text: "{}", newOnly: true }],
      ["read_head", { path: "/a.png", len: 65536 }],
      ["delete_path", { path: "/L/Customers/A", library: "/L" }],
      ["rename_path", { from: "/a", to: "/b" }],
      ["pick_folder", { title: "Choose the library folder", start: null }],
      ["serve_thumbs", { library: "/L" }],
    ]);
  });

  it("sends a build with its id and routes only that build's steps to its onStep, until it answers", async () => {
    const host = fakeHost();
    let answer: (v: unknown) => void = () => undefined;
    host.invoke = async (command, args) => {
      host.calls.push({ command, args });
      return command === "build_sheet" ? new Promise((r) => (answer = r)) : null;
    };
    const B = hostBackend(host);
    const steps: string[] = [];
    const job = { folder: "/L/Order Sheets", designs: [{ itemNumber: "A / a.png", qty: 2, path: "/L/Customers/A/a.png" }], options: { widthIn: 22 } };
    const built = B.buildSheet(job, (s) => steps.push(s));
    await Promise.resolve();
    const sent = host.calls[0].args as { id: string; folder: string; job: object };
    expect(host.calls[0].command).toBe("build_sheet");
    expect(sent).toEqual({ id: sent.id, folder: job.folder, job: { designs: job.designs, fillers: [], options: job.options } });
    globalThis.__korvuHostEvent?.("build_step", { id: sent.id, step: "Fitting 2 transfers…" });
    globalThis.__korvuHostEvent?.("build_step", { id: "another", step: "Writing sheet 1 of 9…" });
    answer({ sheets: [] });
    await built;
    globalThis.__korvuHostEvent?.("build_step", { id: sent.id, step: "late" });
    expect(steps).toEqual(["Fitting 2 transfers…"]);

    await B.commitSheet("/o/.a.png.1-2.part", "/o/a.png");
    await B.discardSheets(["/o/.b.png.1-2.part"]);
    expect(host.calls.slice(1)).toEqual([
      { command: "commit_sheet", args: { temp: "/o/.a.png.1-2.part", path: "/o/a.png" } },
      { command: "discard_sheets", args: { temps: ["/o/.b.png.1-2.part"] } },
    ]);
  });

  it("answers close at once while no window handlers are installed", async () => {
    const host = fakeHost();
    hostBackend(host);
    globalThis.__korvuHostEvent!("close", null);
    await new Promise((r) => setTimeout(r, 0));
    expect(host.calls.map((c) => c.command)).toEqual(["close_ready"]);
  });

  it("passes the host's failure text through, exists mark included", async () => {
    const B = hostBackend(fakeHost({ write_text: new Error("exists:/s.json is already there"), pick_pngs: [] }));
    const e = await B.writeText("/s.json", "{}", true).catch((x) => x);
    expect(e).toBeInstanceOf(Error);
    expect((e as Error).message).toBe("exists:/s.json is already there");
    expect(await B.pickPngs()).toEqual([]);
  });

  it("delivers hover and drop events, an empty drop included, and answers close after the flush", async () => {
    const host = fakeHost();
    const B = hostBackend(host);
    const seen: unknown[] = [];
    B.onDrop((paths) => seen.push(paths), (on) => seen.push(on));
    let flushed = false;
    B.onWindow({ focus: () => seen.push("focus"), hide: () => seen.push("hide"), close: async () => void (flushed = true) });
    const fire = globalThis.__korvuHostEvent!;
    fire("hover", true);
    fire("hover", false);
    fire("drop", ["/a.png"]);
    fire("drop", null);
    fire("focus", null);
    fire("close", null);
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual([true, false, ["/a.png"], [], "focus"]);
    expect(flushed).toBe(true);
    expect(host.calls.at(-1)?.command).toBe("close_ready");
  });
});
